// SPDX-License-Identifier: GPL-3.0-or-later
// The rows of the list as a person narrows and copies them: the filter field and Ctrl+C.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "core/columns.h"
#include "core/listing_state.h"
#include "list/status_texts.h"
#include "window/main_window.h"
#include "window_fixture.h"

using namespace skiffrail;

namespace {

// The sizes zip stores for the members below: seq 1 3000 is 13,893 bytes.
constexpr uint64_t kReadme = 2048, kNumbers = 13893;

// A style that notes the texts it draws in the Name column.
class NamesDrawn : public QProxyStyle {
public:
    mutable QStringList texts;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option);
            element == CE_ItemViewItem && item && item->index.column() == 0)
            texts << item->text;
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

}  // namespace

class ListRowsTest : public test::WindowTest {
    Q_OBJECT

    QStringList Names() {
        QStringList names;
        for (int r = 0; r < List()->model()->rowCount(); ++r) names << Cell(r, 0);
        return names;
    }
    void ListArchive(const char* name) {
        ListByEnter(Archive(name));
        QTRY_VERIFY_WITH_TIMEOUT(Idle() && Thread().ThreadId == 0 && Panel(0) == "Done", kWait);
    }
    // Types text into the filter field and presses Enter, which applies it at once.
    void Filter(const QString& text) {
        auto* edit = Find<QLineEdit>("FilterEdit");
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    QLabel* Count() { return Find<QLabel>("StatusBarFilter"); }
    QString Clipboard() { return QGuiApplication::clipboard()->text(); }

private slots:
    void initTestCase() {
        // -D: no folder entries, so the members are exactly these.
        MakeArchives(
            "mkdir -p src/docs; cd src; head -c 2048 /dev/zero > README.TXT; seq 1 3000 > docs/numbers.txt;"
            " printf 'x' > docs/x.c; zip -qD ../f.zip README.TXT docs/numbers.txt docs/x.c;"
            " printf 'y' > \"$(printf 'tab\\there.txt')\"; zip -q ../tab.zip tab*;"
            " mkdir -p project/module000/sub0; : > project/module000/sub0/file000.txt;"
            " zip -qD ../deep.zip project/module000/sub0/file000.txt");
    }
    void init() { BeginTest(); }
    void cleanup() { EndTest(); }

    // A name cut by its column shows the start of its folders and its whole file name, and its
    // tooltip the whole name.
    void NameCutInItsMiddle() {
        Open();
        ListArchive("deep.zip");
        const QString name = "project/module000/sub0/file000.txt";
        QCOMPARE(Names(), QStringList({name}));
        auto* drawn = new NamesDrawn;
        drawn->setParent(main_.get());
        List()->setStyle(drawn);
        const QFontMetrics metrics = List()->fontMetrics();
        // Room for about half the name beside the icon.
        List()->setColumnWidth(0, 16 + metrics.horizontalAdvance("project/module/file000.txt") + 12);
        List()->viewport()->repaint();
        QVERIFY(!drawn->texts.isEmpty());
        const QString shown = drawn->texts.last();
        QVERIFY2(shown.startsWith("project/m") && shown.endsWith(QString::fromUtf8("…/file000.txt")),
                 qPrintable(shown));
        QCOMPARE(test::ToolTipText(List()->model()->index(0, 0).data(Qt::ToolTipRole).toString()), name);
        // Wide enough: whole.
        List()->setColumnWidth(0, 16 + metrics.horizontalAdvance(name) + 40);
        List()->viewport()->repaint();
        QCOMPARE(drawn->texts.last(), name);
        List()->setStyle(nullptr);
    }

    void FilterKeepsMatchingNames_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("substring, any case") << "read" << QStringList{"README.TXT"};
        QTest::newRow("pattern on the whole name") << "*.TXT" << QStringList{"README.TXT", "docs/numbers.txt"};
        QTest::newRow("pattern across folders") << "DOCS/*" << QStringList{"docs/numbers.txt", "docs/x.c"};
        QTest::newRow("pattern on the last part") << "x.?" << QStringList{"docs/x.c"};
        QTest::newRow("spaces around ignored") << "  numbers " << QStringList{"docs/numbers.txt"};
        QTest::newRow("nothing matches") << "zzz" << QStringList{};
    }
    // Only matching rows stay, the status bar says how many of how many, and an empty field
    // shows every row again.
    void FilterKeepsMatchingNames() {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        Open();
        ListArchive("f.zip");
        QVERIFY(Count()->isHidden());
        Filter(text);
        QStringList shown = Names();
        shown.sort();
        QCOMPARE(shown, names);
        QVERIFY(Count()->isVisible());
        QCOMPARE(Count()->text(), QString("Showing %1 of 3").arg(names.size()));
        QCOMPARE(Item("pmListViewSelectAll")->isEnabled(), !names.isEmpty());
        Filter("");
        QCOMPARE(Names().size(), 3);
        QVERIFY(Count()->isHidden());
    }

    // A filter set before a listing chooses the rows as they arrive; typing waits for a pause
    // before it filters.
    void FilterBeforeAListingAndWhileTyping() {
        Open();
        Filter("*.txt");
        ListArchive("f.zip");
        QCOMPARE(Count()->text(), QString("Showing 2 of 3"));
        QCOMPARE(List()->model()->rowCount(), 2);
        Find<QLineEdit>("FilterEdit")->setText("x.c");
        QVERIFY(Find<QTimer>("FilterTimer")->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(Names(), QStringList{"docs/x.c"}, kWait);
    }

    // Ctrl+F goes to the field; sorting, selecting and the summary work on the rows shown.
    void SortAndSummaryOnWhatIsShown() {
        Open();
        ListArchive("f.zip");
        List()->setFocus();
        QTest::keyClick(List(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(Find<QLineEdit>("FilterEdit")->hasFocus());
        Filter("*.txt");
        main_->SortListView(1);
        QCOMPARE(Names(), (QStringList{"docs/numbers.txt", "README.TXT"}));
        QCOMPARE(Count()->text(), QString("Showing 2 of 3"));
        Item("pmListViewSelectAll")->trigger();
        QCOMPARE(Panel(0), QString::fromStdString(SelectionSummaryText(2, kReadme + kNumbers)));
        List()->selectRow(0);
        QCOMPARE(Panel(0), QString::fromStdString(SelectionSummaryText(1, kNumbers)));
        QVERIFY(Item("pmListViewFileProperties")->isEnabled());
        Filter("zzz");
        QVERIFY(!Item("pmListViewFileProperties")->isEnabled());
        QCOMPARE(Panel(0), QString::fromStdString(SelectionSummaryText(0, 0)));
    }

    // Ctrl+C in the list copies the selected rows of the shown columns after their captions;
    // a control character in a name is written as an escape, so each row stays one line.
    void CtrlCCopiesTheSelectedRows() {
        Open();
        ListArchive("f.zip");
        for (const char* item : {"pmListViewColumnsType", "pmListViewColumnsDate", "pmListViewColumnsCompressedSize",
                                 "pmListViewColumnsRatio", "pmListViewColumnsAttributes", "pmListViewColumnsPosition",
                                 "pmListViewColumnsCRC", "pmListViewColumnsComment"})
            Item(item)->trigger();
        main_->SortListView(1);
        QGuiApplication::clipboard()->setText("before");
        List()->setFocus();
        QTest::keyClick(List(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(Clipboard(), QString("before"));  // nothing selected, nothing copied
        List()->selectionModel()->select(List()->model()->index(0, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
        List()->selectionModel()->select(List()->model()->index(2, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QTest::keyClick(List(), Qt::Key_C, Qt::ControlModifier);
        const QString head = QString::fromUtf8(Columns[0].Caption.data(), Columns[0].Caption.size()) + "\t" +
                             QString::fromUtf8(Columns[3].Caption.data(), Columns[3].Caption.size()) + "\n";
        QCOMPARE(Clipboard(), head + "docs/numbers.txt\t" + Cell(0, 3) + "\nREADME.TXT\t" + Cell(2, 3) + "\n");

        ListArchive("tab.zip");
        List()->selectAll();
        List()->setFocus();
        QTest::keyClick(List(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(Clipboard(), head + "tab\\there.txt\t" + Cell(0, 3) + "\n");
        // Edit > Copy still copies the address box.
        Item("mmEditCopy")->trigger();
        QCOMPARE(Clipboard(), QString::fromStdString(Archive("tab.zip")));
    }
};

QTEST_MAIN(ListRowsTest)
#include "list_rows_test.moc"
