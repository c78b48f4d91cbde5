#pragma once
// GoogleTest and the standard headers that most test sources include, parsed once per configuration
// and shared by every test program (parsing them dominated the cost of compiling a test source).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
