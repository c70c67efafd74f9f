// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/registry.h"
#include "support/temp_dir.h"

namespace skiffrail::test {

// A test with its own registry folder and, unless it asks for it, without the MIME database.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("SKIFFRAIL_REGISTRY_DIR", dir_.Path().c_str(), 1);
        ::setenv("SKIFFRAIL_NO_MIME", "1", 1);
        ReloadRegistry();
    }
    void TearDown() override {
        ReloadRegistry();
        ::unsetenv("SKIFFRAIL_REGISTRY_DIR");
    }

    std::string FilePath(const std::string& name) const { return dir_.Path() + "/" + name; }
    void WriteFile(const std::string& name, const std::string& text) const { dir_.Write(name, text); }
    std::string ReadFile(const std::string& name) const {
        std::ifstream in(FilePath(name), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TempDir dir_;
};

}  // namespace skiffrail::test
