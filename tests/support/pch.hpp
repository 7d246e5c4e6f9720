// Precompiled for every test program and fake: the core's common headers
// and Google Test, which each test file would otherwise parse again.
#pragma once

#include "core/pch.hpp"

#include <gtest/gtest.h>
