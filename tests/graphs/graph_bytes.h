#pragma once
// Expected records of new graph objects, written field by field from the record tables.
#include <cstdint>
#include <string>

#include "tests/support/archive_bytes.h"

// A new axis: the defaults with the title and the flags the graph gives it.
inline Bytes NewAxisBytes(const std::string& title, int32_t right, int32_t xAxis) {
    CBytes b;
    b.U32(1).Text(title).Text("");
    b.U32(0).U8(xAxis ? 2 : 0).U32(0).F32(1.0f).U32(1); // method, style, inverted, proportion, row
    b.Text("0").Text("10").U32(xAxis ? 1 : 0).U32(1).Text("0").Text("");
    b.U32(0).U32(1).F64(1.0).F64(1.0).U32(0).U32(1).U32(right).U32(xAxis);
    b.Text(xAxis ? "60" : "");
    b.F64(1.0).F64(0.0).F64(0.5).F64(1.0).F64(0.0).F64(1.0).F64(0.0);
    return b;
}

// The component base record of a new, unnamed component without functions or variables.
inline Bytes NewComponentBytes(const std::string& name = "") {
    CBytes b;
    b.U32(10).U32(0).U32(0).U32(100).U32(100).Text("").Text(name).U32(1).U32(0);
    for (int i = 0; i < 4; ++i) b.Text("");
    b.Text("");                      // category
    b.U32(2).U32(0).Count(0);        // script functions: children table
    for (int i = 0; i < 4; ++i) b.Text("");
    b.U32(2).U32(2).U32(0).Count(0); // local variables
    b.Count(0);                      // function names
    b.Count(0).Count(0);             // macro texts, macro names
    return b;
}

// A new marker.
inline Bytes NewPointBytes() {
    return CBytes().U32(1).U32(0).U32(0).U32(0).F64(0).F64(0);
}

// Items 9 to 55 of a new graph.
inline Bytes NewGraphSettingsBytes() {
    CBytes b;
    b.U32(50).F64(1.0).U32(0).U32(3).U32(0).U32(0xFFFFFF).U32(1);  // 9-15
    b.F32(1.0f).F32(1.0f).F32(1.0f);                               // 16-18
    b.U32(0xFFFFFF).U32(0).U32(0).U32(0).U32(0).U32(2);            // 19-24
    b.U32(0).Text("Arial").U32(0).U32(0);                          // 25-28 label font
    b.U32(3).F64(1000000).U32(1).U32(7).Text("").F64(0);           // 29-34
    b.Text("").U32(0).Text("Arial").U32(0).U32(0);                 // 35-39 main title
    b.U32(0).F64(-1e99).F64(-1e99).U32(0).U32(0).U32(0x808080);    // 40-45
    b.Text("").U32(0).Text("Arial").U32(0).U32(0);                 // 46-50 subtitle
    b.U32(0).Text("").F64(0).U32(0).U32(0);                        // 51-55
    return b;
}

// The thirteen axes of a new graph, in array order.
inline Bytes NewGraphAxesBytes() {
    CBytes b;
    for (int i = 1; i <= 6; ++i) b.Add(NewAxisBytes("Left Axis " + std::to_string(i), 0, 0));
    for (int i = 1; i <= 6; ++i) b.Add(NewAxisBytes("Right Axis " + std::to_string(i), 1, 0));
    b.Add(NewAxisBytes("Bottom Axis", 0, 1));
    return b;
}

// The record of a new graph as documents of format version 12 hold it: the model before
// the graph's version word.
inline Bytes NewGraphFormat12Bytes() {
    CBytes b;
    b.Add(NewComponentBytes()).Count(0).Count(0).Count(0);
    for (int i = 0; i < 4; ++i) b.Add(NewPointBytes());
    b.Add(NewGraphAxesBytes()).U32(2).Add(NewGraphSettingsBytes());
    return b;
}
