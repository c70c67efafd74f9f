#include "cli/console_window.h"

#include "core/entry_table.h"

namespace skiffrail {

void ConsoleWindow::SetStatusText(int panel, const std::string& text) {
    panels_[panel] = text;
    if (panel == 0 && !text.empty()) {
        last_message_ = text;
        std::fprintf(messages_, "%s\n", text.c_str());
        std::fflush(messages_);
    }
}

void ConsoleWindow::FillList() { rows_ = EntryCount(); }

}  // namespace skiffrail
