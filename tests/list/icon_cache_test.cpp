// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "list/icon_cache.h"
#include "platform/registry_fixture.h"

namespace skiffrail {
namespace {

// Icons are drawn through QtGui, which needs an application object; no display is used.
class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "list_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QGuiApplication> app_;
};
const auto* const kGui = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

class IconCache : public test::RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        for (ImageList* list : {&small_, &large_})
            for (int fixed = 0; fixed < 2; ++fixed)
                list->Add(QImage(list->Size(), list->Size(), QImage::Format_ARGB32));
    }
    void TearDown() override {
        ResetIconCache(small_, large_);
        RegistryTest::TearDown();
    }

    std::string SolidPng(const std::string& name, Qt::GlobalColor color) const {
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(color);
        const std::string path = FilePath(name);
        image.save(QString::fromStdString(path));
        return path;
    }

    // Extension key and class with a DefaultIcon, for each pair of extension and location.
    void Classes(const std::vector<std::pair<std::string, std::string>>& icons) {
        std::string text = "Windows Registry Editor Version 5.00\n";
        for (const auto& [ext, location] : icons)
            text += "[HKEY_CLASSES_ROOT\\." + ext + "]\n@=\"" + ext + "file\"\n[HKEY_CLASSES_ROOT\\" + ext +
                    "file\\DefaultIcon]\n@=\"" + location + "\"\n";
        WriteFile("classes.reg", text);
        ReloadRegistry();
    }

    ImageList small_{16}, large_{32};
};

bool Blank(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) return false;
    return true;
}

TEST_F(IconCache, OneImagePerLocationAtTheSameIndexInBothLists) {
    Classes({{"aaa", SolidPng("red.png", Qt::red) + ",0"},
             {"bbb", FilePath("red.png") + ",0"},
             {"ccc", SolidPng("blue.png", Qt::blue) + ",0"},
             {"ddd", "/nowhere/none.png,0"},
             {"eee", "/icons/one.ico"},
             {"fff", "text-x-generic,0"}});
    const std::pair<const char*, int> rows[] = {
        {"a.aaa", 2}, {"b.bbb", 2},  {"c.ccc", 3}, {"readme", 4},
        {"d.ddd", 5}, {"e.eee", -1}, {"f.fff", 6}, {"A.AAA", 2},
    };
    for (const auto& [name, index] : rows) EXPECT_EQ(GetIconIndex(small_, large_, name), index) << name;

    ASSERT_EQ(small_.Count(), 7);
    ASSERT_EQ(large_.Count(), 7);
    for (const ImageList* list : {&small_, &large_}) {
        const int s = list->Size();
        EXPECT_EQ(list->Image(2).size(), QSize(s, s));
        EXPECT_EQ(list->Image(2).pixelColor(s / 2, s / 2), QColor(Qt::red));
        EXPECT_EQ(list->Image(3).pixelColor(s - 1, s - 1), QColor(Qt::blue));
        EXPECT_FALSE(Blank(list->Image(4))) << "the generic file icon";
        EXPECT_TRUE(Blank(list->Image(5))) << "an icon that cannot be had keeps its index, empty";
        EXPECT_FALSE(Blank(list->Image(6))) << "an icon of the theme by its name";
    }

    ResetIconCache(small_, large_);
    EXPECT_EQ(small_.Count(), 2);
    EXPECT_EQ(large_.Count(), 2);
    EXPECT_EQ(GetIconIndex(small_, large_, "c.ccc"), 2);
    EXPECT_EQ(small_.Image(2).pixelColor(0, 0), QColor(Qt::blue));
}

TEST_F(IconCache, PastItsRoomANewLocationGetsNoIcon) {
    std::vector<std::pair<std::string, std::string>> icons;
    for (int i = 0; i < kIconCacheRoom - 1; ++i)
        icons.emplace_back("e" + std::to_string(i), "/none/" + std::to_string(i) + ".png,0");
    Classes(icons);
    for (int i = 0; i < kIconCacheRoom - 2; ++i)
        ASSERT_EQ(GetIconIndex(small_, large_, "x.e" + std::to_string(i)), i + 2);
    EXPECT_EQ(GetIconIndex(small_, large_, "x.e" + std::to_string(kIconCacheRoom - 2)), -1);
    EXPECT_EQ(GetIconIndex(small_, large_, "x.e7"), 9) << "what is cached stays found";
    EXPECT_EQ(small_.Count(), kIconCacheRoom);
    EXPECT_EQ(large_.Count(), kIconCacheRoom);
}

}  // namespace
}  // namespace skiffrail
