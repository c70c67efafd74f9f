// SPDX-License-Identifier: GPL-3.0-or-later
// The menu table: every item it names is the window's, and every check mark that mirrors a
// setting is applied from it and, when kept at close, captured back into it.
#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QTest>

#include <memory>

#include "core/columns.h"
#include "core/name_code_pages.h"
#include "core/settings_records.h"
#include "window/main_window.h"
#include "window/menu_table.h"
#include "window_fixture.h"

using namespace skiffrail;

namespace {

// A value no mark gives, to see which settings a capture leaves alone.
constexpr int32_t kUntouched = -7;

}  // namespace

class MenuTableTest : public test::WindowTest {
    Q_OBJECT

    const MenuActions& Actions() { return main_->Actions(); }

private slots:
    void initTestCase() { MakeArchives("true"); }
    void init() {
        BeginTest();
        MakeWindow();
    }
    void cleanup() { EndTest(); }

    void EveryRowIsTheNamedWidget() {
        for (const MenuRow& row : MenuRows()) {
            if (row.kind == MenuRow::Kind::Item) QCOMPARE(Actions()[row.item], Item(row.name));
            if (row.kind == MenuRow::Kind::Menu) QCOMPARE(Find<QMenu>(row.name)->title(), QString(row.caption));
        }
        for (int i = 0; i < kColumnCount; ++i) {
            const ColumnItemNames& names = ColumnItemsOf(i);
            const auto at = static_cast<size_t>(i);
            QCOMPARE(Actions().viewSortby[at], Item(names.sortName));
            QCOMPARE(Actions().popupSortby[at], Item(names.popupSortName));
            if (!names.columnsName) continue;
            QCOMPARE(Actions().viewColumns[at], Item(names.columnsName));
            QCOMPARE(Actions().popupColumns[at], Item(names.popupColumnsName));
        }
    }

    // Each setting bit alone: its mark follows it, and a capture gives it back (marks kept at
    // close) or leaves the setting to the item's handler.
    void EachBitAppliedAndCaptured() {
        int mirrored = 0;
        for (const MenuRow& row : MenuRows()) {
            if (row.mirror == Mirror::None) continue;
            ++mirrored;
            for (const bool on : {false, true}) {
                TUserSettings s;
                s.*row.setting = on ? row.bit : 0;
                ApplyMarks(s, Actions());
                QVERIFY2(Actions()[row.item]->isChecked() == on, row.name);
                TUserSettings back;
                back.*row.setting = kUntouched;
                CaptureMarks(Actions(), back);
                const int32_t expected = row.mirror == Mirror::BitAtClose ? s.*row.setting : kUntouched;
                QVERIFY2(back.*row.setting == expected, row.name);
            }
        }
        QCOMPARE(mirrored, 7);
    }

    void EachColumnAppliedAndCaptured() {
        for (size_t i = 1; i < Columns.size(); ++i) {
            for (const bool on : {false, true}) {
                TUserSettings s;
                s.VisibleColumns = on ? Columns[i].VisibleBit : 0;
                ApplyMarks(s, Actions());
                QCOMPARE(Actions().viewColumns[i]->isChecked(), on);
                QCOMPARE(Actions().popupColumns[i]->isChecked(), on);
                TUserSettings back;
                back.VisibleColumns = kUntouched;
                CaptureMarks(Actions(), back);
                QCOMPARE(back.VisibleColumns, s.VisibleColumns);
            }
        }
    }

    // Every bit at once, as a first run stores them: the settings kept at close come back whole.
    void AllBitsRoundTrip() {
        TUserSettings s;
        s.VisibleBars = 3;
        s.ClipboardMonitor = 1;
        s.ClipboardAutoStart = 1;
        s.UseGridLines = 1;
        s.VisibleColumns = 1022;
        ApplyMarks(s, Actions());
        TUserSettings back;
        CaptureMarks(Actions(), back);
        QCOMPARE(back.VisibleBars, 3);
        QCOMPARE(back.ClipboardMonitor, 1);
        QCOMPARE(back.ClipboardAutoStart, 1);
        QCOMPARE(back.UseGridLines, 1);
        QCOMPARE(back.VisibleColumns, 1022);
    }

    // The fast web listing mark shows the value 1 alone, as the listing reads it.
    void FastWebListingMarksOneOnly() {
        TUserSettings s;
        s.FastWebListing = 3;
        ApplyMarks(s, Actions());
        QVERIFY(!Item("mmOptionsFastWebListing")->isChecked());
        s.FastWebListing = 1;
        ApplyMarks(s, Actions());
        QVERIFY(Item("mmOptionsFastWebListing")->isChecked());
    }

    // Options > Names: one radio item a code page, in the order offered, under the submenu; the
    // stored code page checks its item alone, and a stored number that is no choice checks 866.
    void NamesItemsMarkTheStoredCodePage() {
        const auto choices = NameCodePageChoices();
        QCOMPARE(Actions().names.size(), choices.size());
        QCOMPARE(Find<QMenu>("mmOptionsNames")->actions().size(), static_cast<qsizetype>(choices.size()));
        for (size_t i = 0; i < choices.size(); ++i) {
            QAction* item = Actions().names[i];
            QCOMPARE(item, Item(NameItemName(i).c_str()));
            QCOMPARE(item->text(), QString(choices[i].Caption));
            QVERIFY(item->actionGroup() && item->actionGroup()->isExclusive());
        }
        QCOMPARE(Actions().names.front(), Item("mmOptionsNames866"));
        QCOMPARE(Actions().names.back(), Item("mmOptionsNamesAuto"));
        for (const int32_t stored : {866, 437, 932, 1258, kAutoCodePage, 65001}) {
            TUserSettings s;
            s.CodePageOfNames = stored;
            ApplyMarks(s, Actions());
            const int32_t shown = stored == 65001 ? 866 : stored;
            for (size_t i = 0; i < choices.size(); ++i)
                QVERIFY2(Actions().names[i]->isChecked() == (choices[i].Number == shown), NameItemName(i).c_str());
        }
    }
};

QTEST_MAIN(MenuTableTest)
#include "menu_table_test.moc"
