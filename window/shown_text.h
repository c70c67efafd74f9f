// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <string>

namespace skiffrail {

// Texts from outside the program (member names, comments, server answers, paths) as the window
// shows them. Labels and message boxes that hold such texts are Qt::PlainText; these two cover
// what a text format cannot.

// A tooltip that shows text as it is. Qt takes a tooltip for rich text whenever it starts like
// markup, and would then read the file of a member named "<img src=/dev/zero>": the text goes
// escaped into a paragraph that keeps its spaces and line breaks, as a plain tooltip does.
// Empty for an empty text (no tooltip).
QString PlainToolTip(const QString& text);

// A member's name as the window shows it: the bidirectional controls written as "\u202e", so
// that "invoice\u202etxt.exe" cannot pass for "invoiceexe.txt" where the user chooses what to
// open. Only for showing: the member keeps its name when it is taken out.
QString ShownName(const std::string& name);

}  // namespace skiffrail
