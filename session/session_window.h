// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>

#include "core/columns.h"
#include "core/listing_state.h"

namespace skiffrail {

// The status bar's panels, left to right.
enum class StatusPanel { Message = 0, Totals = 1, Activity = 2, Selection = 3 };

enum class SessionControl { GoButton, AddressBox, FileOpen, SelectAll, InvertSelection };
enum class SessionTimer { StatusTimer, ListViewTimer };

// What a login question shows: the address of the server that asked (without credentials),
// the realm it named (may be empty), and whether it has just refused the credentials sent.
struct LoginQuestion {
    std::string resource;
    std::string realm;
    bool refused = false;

    bool operator==(const LoginQuestion&) const = default;
};

// What a login question says when the server has refused the credentials sent.
inline constexpr char kLoginRefusedText[] = "The server refused the login and password.";

struct LoginAnswer {
    bool ok = false;
    std::string login;
    std::string password;
};

// What the listing session needs of its window. The main window and the headless window (the
// lister and the tests) implement it; every call but PostToWindowThread happens on the window's thread.
class SessionWindow {
public:
    virtual ~SessionWindow() = default;

    virtual std::string AddressText() = 0;
    virtual void SetAddressText(const std::string& text) = 0;

    // The main window's caption and the application's title.
    virtual void SetTitle(const std::string& title) = 0;

    virtual std::string StatusText(StatusPanel panel) = 0;
    virtual void SetStatusText(StatusPanel panel, const std::string& text) = 0;
    virtual Alignment StatusAlignment(StatusPanel panel) = 0;
    virtual void SetStatusAlignment(StatusPanel panel, Alignment alignment) = 0;

    virtual void ClearList() = 0;  // remove every row and repaint
    virtual void FillList() = 0;   // rebuild the rows from the entry table
    virtual int ListRowCount() = 0;

    virtual void SetControlEnabled(SessionControl control, bool enabled) = 0;
    virtual void StartTimer(SessionTimer timer) = 0;
    virtual void StopTimer(SessionTimer timer) = 0;

    // Shows the login question modally.
    virtual LoginAnswer AskLogin(const LoginQuestion& question) = 0;

    // A listing of address (without credentials) ended "Done": the window's address history
    // keeps it if it is a web address.
    virtual void AddToHistory(const std::string& address) = 0;

    // The listing ended with outcome and its text (shown in the message panel too); the main
    // window keeps any outcome but Done in sight until the next listing starts.
    virtual void ShowOutcome(OutcomeCode outcome, const std::string& text) {
        (void)outcome;
        (void)text;
    }

    // Closes the main window (the close request then finds no listing running).
    virtual void CloseWindow() = 0;

    // Queues step to run on the window's thread; callable from any thread.
    virtual void PostToWindowThread(std::function<void()> step) = 0;
};

}  // namespace skiffrail
