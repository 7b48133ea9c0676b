// A stand-in for the program in the start tests: runs the program's own start-up with the
// arguments it was given, prints what the main window then selects and what the toolkit made of
// the arguments, and ends without an event loop.
#include "app/startup.h"
#include "common/numbers.h"
#include "tests/ui/driver.h"
#include "ui/gui.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (!StartProgram(std::vector<std::string>(argv, argv + argc)))
        return 2;
    const std::string folder = ui::GetGadgetText(GadgetFolderTree);
    // Lines: the selected folder, the layout direction ("-reverse" would turn it), how many
    // arguments the toolkit was handed, and the prompt above the tree.
    std::printf("%s\n%s\n%d\n%s\n", folder.c_str(),
                ui::testing::LayoutRightToLeft() ? "rechts-nach-links" : "links-nach-rechts",
                ui::testing::ToolkitArgumentCount(), ui::GetGadgetText(GadgetPrompt).c_str());
    ui::Stop();
    return 0;
}
