// The list gadget's widget asks the style for the frame around a line once per font, not for each
// line nor each time lines arrive: seen through a style that counts what it is asked.
#include "ui/qt/qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyle>

#include <memory>
#include <string>
#include <vector>

namespace {

class CountingStyle : public QProxyStyle {
  public:
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        if (type == CT_ItemViewItem)
            ++lineMeasures;
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
    mutable int lineMeasures = 0;
};

TEST(ListGadgetStyle, AsksTheStyleOnceForAllLinesAndBatches) {
    int argc = 1;
    char name[] = "ui_qt_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QWidget window;
    window.resize(300, 200);
    QWidget* list = ui::qt::MakeLineList(171, &window);
    list->setGeometry(10, 10, 200, 100);
    CountingStyle style;
    list->setStyle(&style);
    window.show();
    QApplication::processEvents();

    int added = 0;
    for (int batch = 0; added < 3000; ++batch) {
        std::vector<std::string> lines;
        const int size = batch % 7 == 0 ? 1 : 40;
        for (int k = 0; k < size; ++k, ++added)
            lines.push_back("/b/bild" + std::to_string(added) + ".jpg");
        ui::qt::AddListLines(list, -1, lines);
        QApplication::processEvents();
    }
    auto* view = static_cast<QListWidget*>(list);
    view->doItemsLayout();
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    QApplication::processEvents();
    ASSERT_EQ(view->count(), added);
    EXPECT_EQ(style.lineMeasures, 1) << "the style measured lines one by one or again per batch";
    list->setStyle(nullptr);
}

}  // namespace
