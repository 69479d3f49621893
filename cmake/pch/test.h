// Precompiled for the test programs that use no window.
#include "gui.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
