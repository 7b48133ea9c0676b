// The help window: four headings in FontHeading over four bodies joined from their pieces.
#include "app/help_window.h"

#include "common/numbers.h"
#include "persist/sendto.h"
#include "ui/gui.h"

#include <string>

namespace {

// Contact addresses of the project itself, not of a person.
constexpr const char* ContactMail = "pixelquetscher@example.org";
constexpr const char* DonationMail = "spenden.pixelquetscher@example.org";
constexpr const char* WebAddress = "https://pixelquetscher.example.org/";

// Each body is one string whose pieces are joined by this carriage return; bodySize,
// bodyOrientation and bodyContact put two of them between paragraphs.
constexpr const char* CR = "\r";

}  // namespace

void OpenHelpWindow() {
    // When the window cannot be opened, no gadgets are built. Its height of 570 leaves room below
    // the close button, which reaches down to 560.
    if (!ui::OpenWindow(WindowHelp, 400, 570, "Hilfe", ui::FrameTitleOnly))
        return;

    // The first piece is made a std::string so that the following + joins onto a string; two bare
    // character pointers cannot be added.
    const std::string bodySize =
        std::string(
            "Wenn nur ein Wert angegeben wird, wird der andere automatisch errechnet, "
            "sodaß das Bildformat bestehen bleibt.") +
        CR +
        "Somit ist es möglich, bspw. allen Bildern eine feste Breite von 200 Pixeln "
        "zuzuweisen, die Höhe aber variabel zu lassen." +
        CR + CR;
    const std::string bodyOrientation =
        std::string(
            "Ist diese Option aktiviert, so wird beim Verkleinern verglichen, ob das "
            "Seitenverhältnis des Originalbildes dem der neu eingestellten Werte "
            "entspricht. Falls nicht, werden die Werte getauscht.") +
        CR +
        "Dies ist ausdrücklich zu empfehlen, wenn sich in dem Verzeichnis z.B. waagrechte und "
        "auch senkrechte Bilder befinden!" +
        CR + CR;
    // Where the program shows up differs by system (a Send To menu only on Windows).
    const std::string bodySendTo = persist::SendToHelpText();
    const std::string bodyContact =
        std::string("Sollt noch jemand was vermissen, so laß er mich es sofort wissen!") + CR +
        "=> " + ContactMail + CR + CR + "" + CR + CR + "=> " + DonationMail + CR + CR +
        "Mehr interessante Dinge findet man unter:" + CR + WebAddress;

    // Gadgets are created only after UseWindow succeeds.
    if (!ui::UseWindow(WindowHelp))
        return;
    // Each heading is 20 high with its body directly below it. The first three bodies are 70 high,
    // and the contact body is 170 high, ending at 520 just above the button.
    ui::TextGadget(GadgetHelpHeadingSize, 10, 10, 380, 20, "Pixel- und Prozent-Option:");
    ui::TextGadget(GadgetHelpBodySize, 10, 30, 380, 70, bodySize);
    ui::TextGadget(GadgetHelpHeadingOrientation, 10, 100, 380, 20, "Seitenverhältnis retten:");
    ui::TextGadget(GadgetHelpBodyOrientation, 10, 120, 380, 70, bodyOrientation);
    ui::TextGadget(GadgetHelpHeadingSendTo, 10, 200, 380, 20, "'Senden an' aktivieren:");
    ui::TextGadget(GadgetHelpBodySendTo, 10, 220, 380, 70, bodySendTo);
    ui::TextGadget(GadgetHelpHeadingContact, 10, 330, 380, 20, "Kontakt und Lizenzinfo");
    ui::TextGadget(GadgetHelpBodyContact, 10, 350, 380, 170, bodyContact);
    // Its one button answers Return and Escape too: the window has no close box.
    ui::ButtonGadget(GadgetHelpClose, 150, 530, 100, 30, "Hab's gelesen",
                     ui::ButtonDefault | ui::ButtonCancel);

    // Fonts can only be set once the gadgets exist. Only the four headings take FontHeading, which
    // LoadFontHeading loads at start-up; the bodies keep the default font.
    ui::SetGadgetFont(GadgetHelpHeadingSize, FontHeading);
    ui::SetGadgetFont(GadgetHelpHeadingOrientation, FontHeading);
    ui::SetGadgetFont(GadgetHelpHeadingSendTo, FontHeading);
    ui::SetGadgetFont(GadgetHelpHeadingContact, FontHeading);
}
