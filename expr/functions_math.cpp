// The one-operand math functions: the C library's double functions on every element.
// Arguments outside a function's domain give the IEEE result, never an error.
#include <cmath>

#include "expr/array3d.h"
#include "expr/function_families.h"

SFunctionBodies::NumberRule SFunctionBodies::MathRule(int code) {
    NumberRule function = nullptr;
    switch (code) {
    case 87:
        function = [](double x) { return std::fabs(x); };
        break;
    case 88:
        function = [](double x) { return std::asin(x); };
        break;
    case 89:
        function = [](double x) { return std::acos(x); };
        break;
    case 90:
        function = [](double x) { return std::atan(x); };
        break;
    case 91:
        function = [](double x) { return std::ceil(x); };
        break;
    case 92:
        function = [](double x) { return std::cos(x); };
        break;
    case 93:
        function = [](double x) { return std::cosh(x); };
        break;
    case 94:
        function = [](double x) { return std::exp(x); };
        break;
    case 95:
        function = [](double x) { return std::floor(x); };
        break;
    case 96:
        function = [](double x) { return std::log(x); };
        break;
    case 97:
        function = [](double x) { return std::log10(x); };
        break;
    case 98:
        function = [](double x) { return std::sin(x); };
        break;
    case 99:
        function = [](double x) { return std::sinh(x); };
        break;
    case 100:
        function = [](double x) { return std::tan(x); };
        break;
    case 101:
        function = [](double x) { return std::tanh(x); };
        break;
    default:
        break;
    }
    return function;
}

bool SFunctionBodies::KitMath(CArray3D& array, int code) {
    const NumberRule function = MathRule(code);
    if (!function) return false;
    array.Transform(function);
    return true;
}
