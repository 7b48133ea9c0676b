// Test fixture: a window of the layer's own, opened for each test and closed after it.
#pragma once

#include "tests/support/ui_environment.h"
#include "ui/gui.h"

#include <gtest/gtest.h>

constexpr int Win = 100;

class GuiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(ui::OpenWindow(Win, 300, 200, "Probe", ui::FrameCloseBox));
        DrainGadgetEvents();
    }
    void TearDown() override {
        ui::CloseWindow(Win);
        DrainGadgetEvents();
    }
};
