// Test fixture: the main window built as at start-up, taken down again with the help window.
#pragma once

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "app/startup.h"
#include "common/numbers.h"
#include "tests/support/ui_environment.h"
#include "ui/gui.h"

class MainWindowFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(LoadFontHeading());
        ASSERT_TRUE(OpenMainWindow(""));
        DrainGadgetEvents();
    }
    void TearDown() override {
        ui::CloseWindow(WindowHelp);
        ui::CloseWindow(WindowMain);
        DrainGadgetEvents();
    }
};
