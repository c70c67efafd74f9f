// SPDX-License-Identifier: GPL-3.0-or-later
// The window's small rules: dialog placement, the file filter, the program's argument.
#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QTest>

#include "window/command_line.h"
#include "window/elided_text.h"
#include "window/file_filter.h"
#include "window/place_dialog.h"

using namespace skiffrail;

// Checks free functions of the skiffrail namespace as plain values in and out, without opening a
// window. Except for the filter check, a slot is paired with a _data slot that Qt Test calls
// first; the test body then runs once per row, and QFETCH finds a column by the name and type it
// was added with, so both must change together. The text checks give the available width as a
// sample string and measure it in the application's font, so the rows hold no pixel counts.
class HelpersTest : public QObject {
    Q_OBJECT

private slots:
    // The dialog is centred on the main window, then a negative coordinate becomes 0. In "taller
    // near the top", x is 10 + (500 - 300) / 2 = 110, while y would be 5 + (100 - 300) / 2 = -95
    // and so is 0.
    void PlacedPosition_data() {
        QTest::addColumn<QRect>("main");
        QTest::addColumn<QSize>("dialog");
        QTest::addColumn<QPoint>("at");
        QTest::newRow("centred") << QRect(100, 50, 500, 400) << QSize(300, 200) << QPoint(200, 150);
        QTest::newRow("odd halves round toward zero") << QRect(0, 0, 501, 401) << QSize(300, 200) << QPoint(100, 100);
        QTest::newRow("taller near the top") << QRect(10, 5, 500, 100) << QSize(300, 300) << QPoint(110, 0);
        QTest::newRow("wider near the left") << QRect(5, 10, 100, 500) << QSize(300, 100) << QPoint(0, 210);
        QTest::newRow("both") << QRect(0, 0, 50, 50) << QSize(300, 300) << QPoint(0, 0);
    }
    void PlacedPosition() {
        QFETCH(QRect, main);
        QFETCH(QSize, dialog);
        QFETCH(QPoint, at);
        // The qualifier is needed: inside the class the plain name finds the slot, which takes no
        // arguments and hides the function.
        QCOMPARE(skiffrail::PlacedPosition(main, dialog), at);
    }

    void QtNameFilters() {
        // The input alternates labels and patterns between bars, so ten fields make five filters.
        const QStringList filters = skiffrail::QtNameFilters(
            "All archives|*.arj;*.cab;*.zip|ARJ archives (*.arj)|*.arj|CAB files (*.cab)|*.cab|ZIP archives "
            "(*.zip)|*.zip|All files (*.*)|*.*");
        // Semicolons turn into spaces, a label that already ends in its pattern does not get it
        // twice, and *.* becomes * because the former would need a dot in the name.
        QCOMPARE(filters, QStringList({"All archives (*.arj *.cab *.zip)", "ARJ archives (*.arj)", "CAB files (*.cab)",
                                       "ZIP archives (*.zip)", "All files (*)"}));
    }

    // A status panel's text that does not fit ends after a whole word with "…", within the room.
    void ElidedAtWord_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("room");  // the text whose width the panel has
        QTest::addColumn<QString>("shown");
        const QString error = "Error: Damaged archive at offset 907461: member data runs past the end";
        QTest::newRow("fits") << "Done"
                              << "Done"
                              << "Done";
        QTest::newRow("cut inside a word") << error << "Error: Damaged archive at off"
                                           << "Error: Damaged archive at…";
        // The cut falls inside "member", so that word goes, and the colon before it goes too
        // instead of standing in front of the ellipsis.
        QTest::newRow("punctuation before the cut dropped") << error << "Error: Damaged archive at offset 907461: mem"
                                                            << "Error: Damaged archive at offset 907461…";
        // With no word end to go back to, the cut falls between letters. How many fit beside the
        // ellipsis depends on the font, so the empty last column tells the test to check only the
        // form of the result.
        QTest::newRow("one long word cut anywhere") << QString(60, 'w') << QString(20, 'w') << "";
    }
    void ElidedAtWord() {
        QFETCH(QString, text);
        QFETCH(QString, room);
        QFETCH(QString, shown);
        const QFontMetrics metrics(QApplication::font());
        const int width = metrics.horizontalAdvance(room);
        const QString result = skiffrail::ElidedAtWord(text, metrics, width);
        QVERIFY(metrics.horizontalAdvance(result) <= width);
        // More than 10 characters with the ellipsis means that at least ten letters stayed: a bare
        // ellipsis would fit the width but fail here.
        if (!shown.isEmpty())
            QCOMPARE(result, shown);
        else
            QVERIFY(result.endsWith(QChar(0x2026)) && result.size() > 10);
    }

    // A member's name that does not fit keeps its folders' start and its file name.
    void ElidedPath_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("room");  // the text whose width the column has
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        const QString deep = "project/module000/sub0/file000.txt";
        QTest::newRow("fits") << "docs/a.txt"
                              << "docs/a.txt"
                              << "docs/a.txt"
                              << "docs/a.txt";
        // The start column is shorter than what the room spells, since the ellipsis takes the
        // place of some letters there, and how many depends on the font.
        QTest::newRow("folders cut, file name whole") << deep << "project/modu/file000.txt"
                                                      << "project/m" << QString::fromUtf8("…/file000.txt");
        // The separator before the file name stays the one the name uses.
        QTest::newRow("DOS separators") << "DOS\\TOOLS\\README.TXT"
                                        << "DOS\\T\\README.TXT"
                                        << "DO" << QString::fromUtf8("…\\README.TXT");
        QTest::newRow("a file name longer than the room: cut in its middle")
            << "a/" + QString(60, 'x') + ".txt" << QString(24, 'x') << "a/xx"
            << "x.txt";
        QTest::newRow("no folder: cut in its middle") << "a-rather-long-file-name-of-a-member.txt"
                                                      << "a-rather-long-file"
                                                      << "a-r"
                                                      << "r.txt";
    }
    void ElidedPath() {
        QFETCH(QString, name);
        QFETCH(QString, room);
        QFETCH(QString, start);
        QFETCH(QString, end);
        const QFontMetrics metrics(QApplication::font());
        const int width = metrics.horizontalAdvance(room);
        const QString shown = skiffrail::ElidedPath(name, metrics, width);
        QVERIFY2(metrics.horizontalAdvance(shown) <= width, qPrintable(shown));
        QVERIFY2(shown.startsWith(start) && shown.endsWith(end), qPrintable(shown));
        // Checks both directions: a name that fits comes back unchanged, and one that is too wide
        // must differ.
        QCOMPARE(shown == name, metrics.horizontalAdvance(name) <= width);
        if (shown != name) QCOMPARE(shown.count(QChar(0x2026)), 1);
    }

    void AddressFromArgument_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("address");
        QTest::newRow("absolute path") << "/tmp/a.zip"
                                       << "/tmp/a.zip";
        QTest::newRow("file URL") << "file:///tmp/a%20b.zip"
                                  << "/tmp/a b.zip";
        QTest::newRow("web address") << "http://h/a.zip"
                                     << "http://h/a.zip";
        QTest::newRow("www address") << "www.h.org/a.zip"
                                     << "www.h.org/a.zip";
        // This row needs the test to run in a CMake build directory, where CMakeCache.txt exists.
        // Elsewhere the name would count as missing and come back as given, as in the next row,
        // not as the absolute path expected here.
        QTest::newRow("relative, existing") << "CMakeCache.txt" << QDir::current().absoluteFilePath("CMakeCache.txt");
        QTest::newRow("relative, missing") << "missing.zip"
                                           << "missing.zip";
    }
    void AddressFromArgument() {
        QFETCH(QString, argument);
        QFETCH(QString, address);
        // Both conversions use UTF-8, so the trip through std::string does not alter the text.
        QCOMPARE(QString::fromStdString(skiffrail::AddressFromArgument(argument.toStdString())), address);
    }
};

// Makes the QApplication before the slots run; the font and its metrics need one.
QTEST_MAIN(HelpersTest)
#include "helpers_test.moc"
