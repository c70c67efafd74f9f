// SPDX-License-Identifier: GPL-3.0-or-later
// Sorting in the main window: the header click and both Sort by menus, their marks and the rows.
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <memory>

#include "core/listing_state.h"
#include "list/file_types.h"
#include "support/temp_dir.h"
#include "window/entry_list_model.h"
#include "window/main_window.h"
#include "window_fixture.h"

using namespace skiffrail;

namespace {

constexpr int kName = 1;
constexpr int kSize = 4;
constexpr int kPosition = 8;

}  // namespace

class SortTest : public test::WindowTest {
    Q_OBJECT

    QStringList Names() {
        QStringList names;
        for (int r = 0; r < List()->model()->rowCount(); ++r) names << List()->model()->index(r, 0).data().toString();
        return names;
    }
    // The Sort by item of key a in the submenu given by its object name.
    QAction* SortItem(const char* submenu, int a) {
        for (QAction* item : Find<QMenu>(submenu)->actions())
            if (item->data().toInt() % 100 == a) return item;
        qFatal("no item %d in %s", a, submenu);
    }
    int ItemMark(const char* submenu, int a) {
        const QVariant v = SortItem(submenu, a)->property(kImageIndexProperty);
        return v.isValid() ? v.toInt() : -99;
    }
    // Every place that shows key a's mark shows mark, and every other key shows none.
    void VerifyMarks(int key, int mark) {
        for (int a = 1; a <= 10; ++a) {
            const int expected = a == key ? mark : -1;
            QCOMPARE(main_->ListModel().ColumnImage(a - 1), expected);
            QCOMPARE(ItemMark("mmViewSortby", a), expected);
            QCOMPARE(ItemMark("pmListViewSortby", a), expected);
            QCOMPARE(SortItem("mmViewSortby", a)->icon().isNull(), expected < 0);
            QCOMPARE(SortItem("pmListViewSortby", a)->icon().isNull(), expected < 0);
            QCOMPARE(List()->model()->headerData(a - 1, Qt::Horizontal, Qt::DecorationRole).isNull(), expected < 0);
        }
    }
    // The sort command on key a, given the way a user gives it.
    void Sort(const QString& way, int a) {
        if (way == "header") {
            QHeaderView* header = List()->horizontalHeader();
            const int x = header->sectionViewportPosition(a - 1) + header->sectionSize(a - 1) / 2;
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        } else {
            SortItem(way == "view" ? "mmViewSortby" : "pmListViewSortby", a)->trigger();
        }
    }
    using WindowTest::List;
    void List(const char* archive) {
        ListByEnter(Archive(archive));
        QTRY_VERIFY_WITH_TIMEOUT(Thread().ThreadId == 0 && !Find<QTimer>("ListViewTimer")->isActive() &&
                                     Find<QLabel>("StatusBarMessage")->text() == "Done",
                                 kWait);
    }

private slots:
    void initTestCase() {
        // sizes.zip: alpha 5 bytes, beta 3, gamma 5, in that archive order. names.zip: one
        // capitalised name between two small ones.
        MakeArchives(
            "printf 12345 > alpha.txt; printf 123 > beta.txt; printf 54321 > gamma.txt;"
            " zip -q sizes.zip alpha.txt beta.txt gamma.txt;"
            " printf 1 > z.txt; printf 22 > README.TXT; printf 333 > a.txt;"
            " zip -q names.zip z.txt README.TXT a.txt");
    }
    void init() { BeginTest(); }
    void cleanup() { EndTest(); }

    void EveryWayInSetsTheSameMarks_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("column header click") << "header";
        QTest::newRow("View > Sort by") << "view";
        QTest::newRow("popup Sort by") << "popup";
    }
    void EveryWayInSetsTheSameMarks() {
        QFETCH(QString, way);
        Open();
        List("sizes.zip");
        VerifyMarks(0, -1);
        QCOMPARE(Names(), QStringList({"alpha.txt", "beta.txt", "gamma.txt"}));
        Sort(way, kSize);
        VerifyMarks(kSize, 0);
        QCOMPARE(Names(), QStringList({"beta.txt", "gamma.txt", "alpha.txt"}));
        Sort(way, kSize);
        VerifyMarks(kSize, 1);
        QCOMPARE(Names(), QStringList({"gamma.txt", "alpha.txt", "beta.txt"}));
        // After the descending mark, another key starts at ascending and takes the only mark.
        Sort(way, kName);
        VerifyMarks(kName, 0);
        QCOMPARE(Names(), QStringList({"alpha.txt", "beta.txt", "gamma.txt"}));
        // Row i shows entry i: the Position column follows its row.
        Sort(way, kName);
        QCOMPARE(Names(), QStringList({"gamma.txt", "beta.txt", "alpha.txt"}));
        QCOMPARE(List()->model()->index(0, kPosition - 1).data().toString(), QString("3"));
    }

    void TheWaysInAlternateTogether() {
        Open();
        List("sizes.zip");
        Sort("header", kSize);
        Sort("view", kSize);
        VerifyMarks(kSize, 1);
        Sort("popup", kSize);
        VerifyMarks(kSize, 0);
        // Ascending from gamma, alpha, beta: equal sizes come out in reverse.
        QCOMPARE(Names(), QStringList({"beta.txt", "alpha.txt", "gamma.txt"}));
    }

    void LowerCaseOptionKeepsTheOrder() {
        Open();
        List("names.zip");
        Sort("view", kName);
        const QStringList sorted{"a.txt", "README.TXT", "z.txt"};
        QCOMPARE(Names(), sorted);
        // Toggling the option after a sort keeps the order.
        Item("mmOptionsLowerCase")->trigger();
        QCOMPARE(Names(), QStringList({"a.txt", "readme.txt", "z.txt"}));
        // Sorting with the option on puts README.TXT where it stood with the option off.
        Sort("view", kName);
        Sort("view", kName);
        VerifyMarks(kName, 0);
        QCOMPARE(Names(), QStringList({"a.txt", "readme.txt", "z.txt"}));
    }

    void MarksSurviveANewListing() {
        Open();
        List("sizes.zip");
        Sort("header", kSize);
        Sort("header", kSize);
        VerifyMarks(kSize, 1);
        // Refresh: archive order, the descending mark still on Size.
        Item("mmViewRefresh")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(Thread().ThreadId == 0 && !Find<QTimer>("ListViewTimer")->isActive() &&
                                     Find<QLabel>("StatusBarMessage")->text() == "Done",
                                 kWait);
        QCOMPARE(Names(), QStringList({"alpha.txt", "beta.txt", "gamma.txt"}));
        VerifyMarks(kSize, 1);
        // The next command on Size continues from the mark: ascending.
        Sort("popup", kSize);
        VerifyMarks(kSize, 0);
        QCOMPARE(Names(), QStringList({"beta.txt", "gamma.txt", "alpha.txt"}));
    }

    void HiddenColumnSortedFromTheMenus() {
        Open();
        List("sizes.zip");
        Item("mmViewColumnsPosition")->trigger();
        QCOMPARE(main_->ColumnWidth(kPosition - 1), 0);
        Sort("view", kPosition);
        Sort("popup", kPosition);
        VerifyMarks(kPosition, 1);
        QCOMPARE(Names(), QStringList({"gamma.txt", "beta.txt", "alpha.txt"}));
        QVERIFY(List()->isColumnHidden(kPosition - 1));
    }

    void SortOfAnEmptyTableMovesTheMarks() {
        Open();
        // A listing that fails leaves the entry table empty.
        auto* box = Find<QComboBox>("ComboBoxAddress");
        box->setEditText(QString::fromStdString(dir_->Path() + "/alpha.txt"));
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(Find<QLabel>("StatusBarMessage")->text(), QString("Error: Unknown format"), kWait);
        Sort("view", kSize);
        VerifyMarks(kSize, 0);
        Sort("header", kName);
        VerifyMarks(kName, 0);
        QCOMPARE(List()->model()->rowCount(), 0);
        // The first listing afterwards shows archive order under the mark it found.
        List("sizes.zip");
        QCOMPARE(Names(), QStringList({"alpha.txt", "beta.txt", "gamma.txt"}));
        VerifyMarks(kName, 0);
        Sort("header", kName);
        VerifyMarks(kName, 1);
        QCOMPARE(Names(), QStringList({"gamma.txt", "beta.txt", "alpha.txt"}));
    }
};

QTEST_MAIN(SortTest)
#include "sort_test.moc"
