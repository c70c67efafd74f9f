// The window's small rules: dialog placement, the file filter, the program's argument.
#include <QDir>
#include <QTest>

#include "window/command_line.h"
#include "window/file_filter.h"
#include "window/place_dialog.h"

using namespace skiffrail;

class HelpersTest : public QObject {
    Q_OBJECT

private slots:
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
        QCOMPARE(skiffrail::PlacedPosition(main, dialog), at);
    }

    void QtNameFilters() {
        const QStringList filters = skiffrail::QtNameFilters(
            "All archives|*.arj;*.cab;*.zip|ARJ archives (*.arj)|*.arj|CAB files (*.cab)|*.cab|ZIP archives "
            "(*.zip)|*.zip|All files (*.*)|*.*");
        QCOMPARE(filters, QStringList({"All archives (*.arj *.cab *.zip)", "ARJ archives (*.arj)", "CAB files (*.cab)",
                                       "ZIP archives (*.zip)", "All files (*)"}));
    }

    void AddressFromArgument_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("address");
        QTest::newRow("absolute path") << "/tmp/a.zip" << "/tmp/a.zip";
        QTest::newRow("file URL") << "file:///tmp/a%20b.zip" << "/tmp/a b.zip";
        QTest::newRow("web address") << "http://h/a.zip" << "http://h/a.zip";
        QTest::newRow("www address") << "www.h.org/a.zip" << "www.h.org/a.zip";
        QTest::newRow("relative, existing") << "CMakeCache.txt" << QDir::current().absoluteFilePath("CMakeCache.txt");
        QTest::newRow("relative, missing") << "missing.zip" << "missing.zip";
    }
    void AddressFromArgument() {
        QFETCH(QString, argument);
        QFETCH(QString, address);
        QCOMPARE(QString::fromStdString(skiffrail::AddressFromArgument(argument.toStdString())), address);
    }
};

QTEST_MAIN(HelpersTest)
#include "helpers_test.moc"
