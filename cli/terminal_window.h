// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "session/headless_window.h"

namespace skiffrail {

// The headless window of the command-line tools: every message is written to standard error as
// one escaped line, but an empty one and the one the tool keeps quiet.
class TerminalWindow : public HeadlessWindow {
public:
    explicit TerminalWindow(const EntryTable& rows, std::string quiet = {})
        : HeadlessWindow(rows), quiet_(std::move(quiet)) {}

    void SetStatusText(StatusPanel panel, const std::string& text) override;

private:
    std::string quiet_;
};

}  // namespace skiffrail
