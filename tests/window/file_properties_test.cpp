// SPDX-License-Identifier: GPL-3.0-or-later
// The properties dialog of the real main window, driven by object names, offscreen.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <cstdlib>
#include <memory>

#include "core/listing_state.h"
#include "list/file_types.h"
#include "platform/registry.h"
#include "support/temp_dir.h"
#include "window/file_properties.h"
#include "window/main_window.h"
#include "window/place_dialog.h"
#include "window_fixture.h"

using namespace skiffrail;
using test::AnswerNextModal;

namespace {

const char* const kValueNames[] = {"lbType",  "lbDate",       "lbSize",     "lbCompressed",
                                   "lbRatio", "lbAttributes", "lbPosition", "lbCRC"};

// What the dialog showed while it was open.
struct Shown {
    QString title;
    QString currentTab;
    bool commentTab = false;
    QString nameGeneral, nameComment, tooltipGeneral, tooltipComment;
    QMap<QString, QString> values;
    QStringList memoLines;
    QSize iconGeneral, iconComment;
    QPoint position;
    bool opened = false;
};

Shown Read(QWidget* dialog) {
    Shown s;
    s.opened = true;
    s.title = dialog->windowTitle();
    auto* tabs = dialog->findChild<QTabWidget*>("pcFileProp");
    s.currentTab = tabs->currentWidget()->objectName();
    s.commentTab = tabs->isTabVisible(tabs->indexOf(dialog->findChild<QWidget*>("TabComment")));
    s.nameGeneral = dialog->findChild<QLabel*>("lbNameGeneral")->text();
    s.nameComment = dialog->findChild<QLabel*>("lbNameComment")->text();
    s.tooltipGeneral = test::ToolTipText(dialog->findChild<QLabel*>("lbNameGeneral")->toolTip());
    s.tooltipComment = test::ToolTipText(dialog->findChild<QLabel*>("lbNameComment")->toolTip());
    for (const char* name : kValueNames) s.values[name] = dialog->findChild<QLabel*>(name)->text();
    auto* memo = dialog->findChild<QPlainTextEdit*>("MemoComment");
    if (!memo->document()->isEmpty() || s.commentTab)
        for (QTextBlock b = memo->document()->begin(); b.isValid(); b = b.next()) s.memoLines << b.text();
    s.iconGeneral = dialog->findChild<QLabel*>("ImageTypeIconGeneral")->pixmap().size();
    s.iconComment = dialog->findChild<QLabel*>("ImageTypeIconComment")->pixmap().size();
    s.position = dialog->pos();
    return s;
}

}  // namespace

class FilePropertiesTest : public test::WindowTest {
    Q_OBJECT

    using WindowTest::List;
    void List(const char* archive) {
        Open();
        ListByEnter(Archive(archive));
        QTRY_VERIFY_WITH_TIMEOUT(Thread().ThreadId == 0 && Find<QLabel>("StatusBarMessage")->text() == "Done", kWait);
    }
    int Row(const QString& name) {
        for (int r = 0; r < List()->model()->rowCount(); ++r)
            if (Cell(r, 0).replace('\\', '/').compare(name, Qt::CaseInsensitive) == 0) return r;
        qFatal("no row %s", qPrintable(name));
    }
    // Opens the properties of the selected row by the popup item (or by open) and reads the
    // dialog, closed by its OK button; opened stays false when no dialog came.
    Shown Properties(std::function<void()> open = {}) {
        auto s = std::make_shared<Shown>();
        AnswerNextModal([s](QWidget* w) {
            *s = Read(w);
            QTest::mouseClick(w->findChild<QPushButton*>("buttonOK"), Qt::LeftButton);
        });
        if (open)
            open();
        else
            Item("pmListViewFileProperties")->trigger();
        if (!QTest::qWaitFor([s] { return s->opened; }, kWait)) qWarning("no properties dialog came");
        return *s;
    }
    void CompareWithRow(const Shown& s, int row) {
        QCOMPARE(s.nameGeneral, Cell(row, 0));
        QCOMPARE(s.nameComment, Cell(row, 0));
        for (int i = 0; i < 8; ++i) QCOMPARE(s.values[kValueNames[i]], Cell(row, i + 1));
    }

private slots:
    void initTestCase() {
        // zip -c reads one comment line per member from standard input (into the central
        // directory); arj c -jz takes a comment file.
        MakeArchives(
            "mkdir -p src/docs; cd src; head -c 2048 /dev/zero > README.TXT; seq 1 500 > docs/readme.txt;"
            " printf 'x' > plain.c;"
            " printf 'packed with zip -c\\n' | zip -q -c ../p.zip README.TXT; zip -q ../p.zip docs/readme.txt plain.c;"
            " printf 'y' > bare.txt; arj a -y ../a.arj README.TXT docs/readme.txt plain.c bare.txt >/dev/null;"
            " printf 'one\\n\\320\\264\\320\\262\\320\\260\\n' > ../two.cmt; printf '\\n' > ../lf.cmt; printf 'dos "
            "one\\r\\ndos two\\r\\n' > ../crlf.cmt;"
            " arj c ../a.arj docs/readme.txt -y -jz../two.cmt >/dev/null; arj c ../a.arj plain.c -y -jz../lf.cmt "
            ">/dev/null;"
            " arj c ../a.arj README.TXT -y -jz../crlf.cmt >/dev/null;"
            " gcab -c ../a.cab README.TXT docs/readme.txt;"
            // The archives' own comments: zip -z from standard input, arj c -z from a file.
            " printf 'zip note\\nsecond\\n' | zip -qz ../p.zip; printf 'arj note\\nline two\\n' > ../note.cmt;"
            " arj c ../a.arj -y -z../note.cmt >/dev/null");
    }

    // Each window starts from first-run settings.
    void init() { BeginTest(); }
    void cleanup() { EndTest(); }

    void MadeAtStartWithItsLayout() {
        MakeWindow();
        auto* dialog = main_->findChild<TFileProp*>("FileProp");
        QVERIFY(dialog);
        QVERIFY(dialog->isModal());
        QCOMPARE(dialog->size(), QSize(368, 361));
        QCOMPARE(dialog->minimumSize(), QSize(368, 361));
        QVERIFY(dialog->maximumWidth() > 368 && dialog->maximumHeight() > 361);
        QVERIFY(dialog->isSizeGripEnabled());
        QCOMPARE(dialog->findChild<QWidget*>("pcFileProp")->geometry(), QRect(8, 8, 353, 305));
        auto* ok = dialog->findChild<QPushButton*>("buttonOK");
        QCOMPARE(ok->geometry(), QRect(272, 328, 89, 25));
        QVERIFY(ok->isDefault());
        QCOMPARE(ok->text(), QString("OK"));
        for (const char* panel : {"PanelGeneralIcon", "PanelCommentIcon"})
            QCOMPARE(dialog->findChild<QWidget*>(panel)->geometry(), QRect(8, 8, 40, 40));
        for (const char* image : {"ImageTypeIconGeneral", "ImageTypeIconComment"})
            QCOMPARE(dialog->findChild<QWidget*>(image)->geometry(), QRect(4, 4, 32, 32));
        for (const char* name : {"lbNameGeneral", "lbNameComment"})
            QCOMPARE(dialog->findChild<QWidget*>(name)->geometry(), QRect(64, 8, 273, 41));
        for (const char* bevel : {"Bevel1", "Bevel2"}) {
            QCOMPARE(dialog->findChild<QWidget*>(bevel)->pos(), QPoint(8, 56));
            QCOMPARE(dialog->findChild<QWidget*>(bevel)->width(), 329);
        }
        auto* memo = dialog->findChild<QPlainTextEdit*>("MemoComment");
        QCOMPARE(memo->geometry(), QRect(8, 80, 329, 185));
        QVERIFY(memo->isReadOnly());
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);

        // Captions on their rows, each ending 10 pixels before its value.
        const char* const captions[] = {"Label2", "Label3", "Label4", "Label5", "Label6", "Label7", "Label8", "Label9"};
        const char* const texts[] = {"Type:",  "Date and time:", "Original size:", "Compressed size:",
                                     "Ratio:", "Attributes:",    "Position:",      "CRC:"};
        auto* type = dialog->findChild<QLabel*>("lbType");
        QVERIFY(type->x() >= 120);
        for (int i = 0; i < 8; ++i) {
            auto* caption = dialog->findChild<QLabel*>(captions[i]);
            auto* value = dialog->findChild<QLabel*>(kValueNames[i]);
            QCOMPARE(caption->text(), QString(texts[i]));
            QCOMPARE(caption->y(), 80 + 24 * i);
            QCOMPARE(value->y(), caption->y());
            QCOMPARE(value->x(), type->x());
            QCOMPARE(caption->x() + caption->width(), type->x() - 10);
            QVERIFY(caption->x() >= 0);
            QVERIFY(caption->fontMetrics().horizontalAdvance(caption->text()) <= caption->width());
        }
    }

    // A ZIP member's comment lives in the central directory, which a local archive's listing
    // reads for it: the member that zip -c gave one shows it. Type and CRC hidden in the list
    // still have their texts in the dialog.
    void ZipMemberWithHiddenColumns() {
        List("p.zip");
        const int readme = Row("README.TXT");
        QCOMPARE(Cell(readme, 9), QString("+"));
        List()->selectRow(readme);
        Shown s = Properties();
        QVERIFY(s.opened);
        QVERIFY(s.commentTab);
        QCOMPARE(s.memoLines, QStringList({"packed with zip -c"}));

        const int row = Row("docs/readme.txt");
        Item("pmListViewColumnsType")->trigger();
        Item("pmListViewColumnsCRC")->trigger();
        QVERIFY(List()->isColumnHidden(1) && List()->isColumnHidden(8));
        List()->selectRow(row);
        s = Properties();
        QVERIFY(s.opened);
        CompareWithRow(s, row);
        QVERIFY(!s.values["lbType"].isEmpty());
        QCOMPARE(s.values["lbCRC"].size(), 8);
        QVERIFY(!s.values["lbCompressed"].isEmpty());
        QVERIFY(s.values["lbRatio"].endsWith('%'));
        QCOMPARE(s.title, QString("File Properties: docs/readme.txt"));
        QCOMPARE(s.currentTab, QString("TabGeneral"));
        QCOMPARE(s.tooltipGeneral, QString("docs/readme.txt"));
        QCOMPARE(s.tooltipComment, QString("docs/readme.txt"));
        QCOMPARE(s.iconGeneral, QSize(32, 32));
        QCOMPARE(s.iconComment, QSize(32, 32));
        QCOMPARE(s.position, PlacedPosition(QRect(main_->pos(), main_->size()), QSize(368, 361)));
    }

    void ArjComments() {
        List("a.arj");
        const int row = Row("docs/readme.txt");
        QCOMPARE(Cell(row, 9), QString("+"));
        List()->selectRow(row);
        Shown s = Properties();
        QVERIFY(s.opened);
        CompareWithRow(s, row);
        QCOMPARE(s.currentTab, QString("TabGeneral"));
        QVERIFY(s.commentTab);
        // arj on Linux wrote the comment in UTF-8.
        QCOMPARE(s.memoLines, QStringList({"one", QString::fromUtf8("два")}));
        QCOMPARE(s.iconComment, QSize(32, 32));

        // Hidden again, it holds nothing of the row.
        auto* dialog = main_->findChild<TFileProp*>("FileProp");
        QVERIFY(!dialog->isVisible());
        QVERIFY(dialog->findChild<QPlainTextEdit*>("MemoComment")->document()->isEmpty());
        QVERIFY(dialog->findChild<QLabel*>("ImageTypeIconGeneral")->pixmap().isNull());
        QVERIFY(dialog->findChild<QLabel*>("ImageTypeIconComment")->pixmap().isNull());

        // Lines that end in CR LF, as a DOS archiver writes them: two lines, no empty third.
        List()->selectRow(Row("README.TXT"));
        s = Properties();
        QVERIFY(s.opened);
        QCOMPARE(s.memoLines, QStringList({"dos one", "dos two"}));

        // A comment of one line feed is one empty line, and the tab shows it.
        List()->selectRow(Row("plain.c"));
        s = Properties();
        QVERIFY(s.opened);
        QVERIFY(s.commentTab);
        QCOMPARE(s.memoLines, QStringList({""}));

        // After a member with a comment, one without has no Comment tab.
        const int bare = Row("bare.txt");
        QCOMPARE(Cell(bare, 9), QString());
        List()->selectRow(bare);
        s = Properties();
        QVERIFY(s.opened);
        QVERIFY(!s.commentTab);
        QVERIFY(s.memoLines.isEmpty());
    }

    // Made larger, the dialog gives the room to the tabs, the name, the values and the comment
    // (whose lines wrap), the OK button in its corner; the name and the values can be selected
    // and copied.
    void ResizedWithSelectableTexts() {
        List("a.arj");
        List()->selectRow(Row("docs/readme.txt"));
        QMap<QString, QRect> at;
        QMap<QString, Qt::TextInteractionFlags> flags;
        AnswerNextModal([&](QWidget* w) {
            w->resize(568, 461);
            for (const char* name : {"pcFileProp", "buttonOK", "lbNameGeneral", "lbCRC", "MemoComment", "Bevel1"})
                at[name] = w->findChild<QWidget*>(name)->geometry();
            for (const char* name : {"lbNameGeneral", "lbNameComment", "lbType", "lbCRC"})
                flags[name] = w->findChild<QLabel*>(name)->textInteractionFlags();
            QTest::mouseClick(w->findChild<QPushButton*>("buttonOK"), Qt::LeftButton);
        });
        Item("pmListViewFileProperties")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!at.isEmpty(), kWait);
        QCOMPARE(at["pcFileProp"], QRect(8, 8, 553, 405));
        QCOMPARE(at["buttonOK"], QRect(472, 428, 89, 25));
        QCOMPARE(at["lbNameGeneral"], QRect(64, 8, 473, 41));
        QCOMPARE(at["MemoComment"], QRect(8, 80, 529, 285));
        QCOMPARE(at["Bevel1"].width(), 529);
        QCOMPARE(at["lbCRC"].right(), 336 + 200);
        for (const auto& f : flags) QVERIFY(f & Qt::TextSelectableByMouse);
    }

    // With a filter, a row shows another entry than its number: the dialog follows the row.
    void FilteredRow() {
        List("a.arj");
        auto* filter = Find<QLineEdit>("FilterEdit");
        filter->setText("docs/*");
        QTest::keyClick(filter, Qt::Key_Return);
        QCOMPARE(List()->model()->rowCount(), 1);
        List()->selectRow(0);
        const Shown s = Properties();
        QVERIFY(s.opened);
        QCOMPARE(s.nameGeneral, QString("docs/readme.txt"));
        QCOMPARE(s.memoLines, QStringList({"one", QString::fromUtf8("два")}));
    }

    // The archive's own comment, from ZIP's end record or ARJ's main header, in a dialog of its
    // own from View > Archive Comment; the item is disabled for an archive without one.
    void ArchiveComment_data() {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("zip end record") << "p.zip" << QStringList{"zip note", "second"};
        QTest::newRow("arj main header") << "a.arj" << QStringList{"arj note", "line two"};
        QTest::newRow("a cabinet has none") << "a.cab" << QStringList{};
    }
    void ArchiveComment() {
        QFETCH(QString, archive);
        QFETCH(QStringList, lines);
        List(qPrintable(archive));
        QCOMPARE(Item("mmViewArchiveComment")->isEnabled(), !lines.isEmpty());
        if (lines.isEmpty()) return;
        QString title, text;
        QSize size;
        AnswerNextModal([&](QWidget* w) {
            title = w->windowTitle();
            size = w->size();
            text = w->findChild<QPlainTextEdit*>("MemoArchiveComment")->toPlainText();
            static_cast<QDialog*>(w)->accept();
        });
        Item("mmViewArchiveComment")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!text.isEmpty(), kWait);
        QCOMPARE(text.trimmed().split('\n'), lines);
        QCOMPARE(title, "Archive Comment: " + archive);
        QVERIFY(size.width() >= 480 && size.height() >= 320);  // room to read, not shrunk to the text
        ListByEnter(Archive("a.cab"));
        QTRY_VERIFY_WITH_TIMEOUT(Thread().ThreadId == 0 && Find<QLabel>("StatusBarMessage")->text() == "Done", kWait);
        QVERIFY(!Item("mmViewArchiveComment")->isEnabled());
    }

    void CabinetMember() {
        List("a.cab");
        const int row = Row("docs/readme.txt");
        List()->selectRow(row);
        const Shown s = Properties();
        QVERIFY(s.opened);
        CompareWithRow(s, row);
        QCOMPARE(s.values["lbCompressed"], QString());
        QCOMPARE(s.values["lbRatio"], QString());
        QCOMPARE(s.values["lbSize"], QString("1 892"));
        QVERIFY(!s.commentTab);
        QCOMPARE(s.title, "File Properties: " + Cell(row, 0));
    }

    void LowerCaseNames() {
        List("p.zip");
        Item("mmOptionsLowerCase")->trigger();
        const int row = Row("README.TXT");
        List()->selectRow(row);
        const Shown s = Properties();
        QVERIFY(s.opened);
        QCOMPARE(s.nameGeneral, QString("readme.txt"));
        QCOMPARE(s.nameComment, QString("readme.txt"));
        QCOMPARE(s.title, QString("File Properties: readme.txt"));
    }

    // Alt+Enter on the list shows the properties (Enter and a double-click open the member).
    void AltEnter() {
        List("p.zip");
        const int row = Row("plain.c");
        List()->selectRow(row);
        List()->setFocus();
        const Shown s = Properties([&] { QTest::keyClick(List(), Qt::Key_Return, Qt::AltModifier); });
        QVERIFY(s.opened);
        QCOMPARE(s.nameGeneral, QString("plain.c"));
        QCOMPARE(Item("pmListViewFileProperties")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Return));
    }

    // Without one selected row the item is disabled and the command shows nothing; a list
    // rebuilt (here by the lower-case option) has no selection left.
    void NothingWithoutOneSelectedRow() {
        List("p.zip");
        QVERIFY(!Item("pmListViewFileProperties")->isEnabled());
        List()->selectRow(0);
        QVERIFY(Item("pmListViewFileProperties")->isEnabled());
        Item("mmOptionsLowerCase")->trigger();
        QVERIFY(List()->selectionModel()->selection().isEmpty());
        QVERIFY(!Item("pmListViewFileProperties")->isEnabled());
        main_->pmListViewFilePropertiesClick();
        QTest::keyClick(List(), Qt::Key_Return, Qt::AltModifier);
        List()->selectAll();
        QVERIFY(!Item("pmListViewFileProperties")->isEnabled());
        QTest::keyClick(List(), Qt::Key_Return, Qt::AltModifier);
        QTest::qWait(100);
        QVERIFY(!main_->findChild<TFileProp*>("FileProp")->isVisible());
    }
};

QTEST_MAIN(FilePropertiesTest)
#include "file_properties_test.moc"
