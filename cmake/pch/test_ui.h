// Precompiled for the test programs that drive windows.
#include "widgets.h"

#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
