// The folder tree's places on Linux: root first, mounted volumes, then home and documents as the
// environment and the XDG user folders file name them.
#include "platform/volumes.h"

#include "platform/paths.h"
#include "platform/system.h"
#include "tests/support/system.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using platform::PlaceKind;
using testsupport::TempFolder;

namespace {

// Sets an environment variable for the test's life and puts the old value back.
class EnvironmentValue {
  public:
    // old_ is initialized from name_, which works because name_ is declared first. The old value
    // is read before the new one is set.
    EnvironmentValue(std::string name, const std::optional<std::string>& value)
        : name_(std::move(name)), old_(platform::testing::Environment(name_)) {
        platform::testing::SetEnvironment(name_, value);
    }
    // A nullopt old value unsets the variable again.
    ~EnvironmentValue() { platform::testing::SetEnvironment(name_, old_); }
    // A copy would restore the same variable a second time, possibly after another guard had
    // changed it.
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

// Holds what Look found. A place that was not listed stays nullopt.
struct Seen {
    std::optional<std::string> home;
    std::optional<std::string> documents;
    std::optional<std::string> documentsName;
};

// Checks what every listing must satisfy: it is not empty, the root "/" comes first, kinds never
// go backwards, every path ends in '/', and volumes lie under /media/, /run/media/ or /mnt/ and
// have a name. It returns the home and documents places it saw.
Seen Look() {
    Seen seen;
    const auto places = platform::FolderTreePlaces();
    EXPECT_FALSE(places.empty());
    // Returning early keeps front() from being called on an empty vector.
    if (places.empty())
        return seen;
    EXPECT_EQ(places.front().kind, PlaceKind::Root);
    EXPECT_EQ(places.front().path, "/");
    int order = 0;  // root, volumes, home, documents: never backwards
    for (const auto& place : places) {
        // The rank is the enum's integer value. The order check therefore relies on PlaceKind's
        // enumerators being declared as root, volume, home, documents.
        const int rank = static_cast<int>(place.kind);
        EXPECT_GE(rank, order) << place.path;
        order = rank;
        EXPECT_EQ(place.path.back(), '/') << place.path;
        if (place.kind == PlaceKind::Volume) {
            // rfind with position 0 only matches at the start, so this is a prefix test.
            const bool under = place.path.rfind("/media/", 0) == 0 ||
                               place.path.rfind("/run/media/", 0) == 0 ||
                               place.path.rfind("/mnt/", 0) == 0;
            EXPECT_TRUE(under) << place.path;
            EXPECT_FALSE(place.name.empty());
        }
        if (place.kind == PlaceKind::Home)
            seen.home = place.path;
        if (place.kind == PlaceKind::Documents) {
            seen.documents = place.path;
            seen.documentsName = place.name;
        }
    }
    return seen;
}

// Members are built in declaration order, so home_ exists before the environment guards use it.
// They are destroyed in reverse, so HOME and XDG_CONFIG_HOME are restored before the temp folder
// goes.
class PlacesTest : public ::testing::Test {
  protected:
    TempFolder dir_{"places"};
    // The folder is canonicalized so it equals the resolved paths the listing reports. home_ ends
    // in '/', and HOME is set without it.
    std::string home_ = fs::canonical(dir_.path()).string() + "/";
    EnvironmentValue homeValue_{"HOME", home_.substr(0, home_.size() - 1)};
    EnvironmentValue configValue_{"XDG_CONFIG_HOME", home_ + "config"};

    // The documents line follows a comment and a desktop entry, so the reader must find it among
    // other lines.
    void WriteUserDirs(const std::string& line) {
        fs::create_directories(home_ + "config");
        std::ofstream(home_ + "config/user-dirs.dirs")
            << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
            << line << "\n";
    }
};

TEST_F(PlacesTest, DocumentsComeFromTheUserFoldersFile) {
    fs::create_directories(home_ + "Dokumente");
    WriteUserDirs("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"");
    const Seen seen = Look();
    EXPECT_EQ(seen.home, home_);
    EXPECT_EQ(seen.documents, home_ + "Dokumente/");
    EXPECT_EQ(seen.documentsName, "Dokumente");
}

// Without a user folders file, the English "Documents" is used only once it exists. A file naming
// a missing folder gives no documents, even when Documents exists.
TEST_F(PlacesTest, DocumentsFallBackToTheEnglishNameAndShowOnlyWhenTheyAreAFolder) {
    const Seen without = Look();
    EXPECT_EQ(without.home, home_);
    EXPECT_FALSE(without.documents) << "no Documents folder in this home";

    fs::create_directories(home_ + "Documents");
    EXPECT_EQ(Look().documents, home_ + "Documents/");

    WriteUserDirs("XDG_DOCUMENTS_DIR=\"$HOME/Fehlt\"");
    EXPECT_FALSE(Look().documents) << "the folder the file names does not exist";
}

// "$HOME/" names the home itself, which is not listed a second time. An absolute path is taken as
// given.
TEST_F(PlacesTest, DocumentsThatAreHomeOrAbsolutePaths) {
    WriteUserDirs("XDG_DOCUMENTS_DIR=\"$HOME/\"");
    EXPECT_FALSE(Look().documents) << "documents the same as home are not shown twice";

    TempFolder elsewhere("docs");
    WriteUserDirs("XDG_DOCUMENTS_DIR=\"" + elsewhere.path().string() + "\"");
    EXPECT_EQ(Look().documents, elsewhere.folder());
}

// The relative XDG_CONFIG_HOME replaces the fixture's value, so the file under $HOME/.config is
// read instead.
TEST_F(PlacesTest, ARelativeConfigFolderIsIgnored) {
    fs::create_directories(home_ + ".config");
    fs::create_directories(home_ + "Texte");
    std::ofstream(home_ + ".config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Texte\"\n";
    const EnvironmentValue relative("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(Look().documents, home_ + "Texte/");
}

TEST_F(PlacesTest, AHomeThatIsNoFolderIsLeftOut) {
    const EnvironmentValue missing("HOME", home_ + "fehlt");
    EXPECT_FALSE(Look().home);
}

// The inner scope restores HOME before it is unset below.
TEST_F(PlacesTest, HomeComesFromTheUserFolderRules) {
    fs::create_directories(home_ + "Dokumente");
    WriteUserDirs("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"");
    {
        const EnvironmentValue slashes("HOME", home_ + "/");
        const Seen seen = Look();
        EXPECT_EQ(seen.home, home_) << "one separator at the end, however HOME ends";
        EXPECT_EQ(seen.documents, home_ + "Dokumente/");
    }
    // Without HOME the password database names the home folder, as for the settings.
    const EnvironmentValue unset("HOME", std::nullopt);
    const std::string known = platform::UserHomeFolder();
    ASSERT_FALSE(known.empty());
    // The database's home may not exist on a test machine, so both outcomes are accepted.
    if (fs::is_directory(known))
        EXPECT_EQ(Look().home, platform::WithTrailingSeparator(known));
    else
        EXPECT_FALSE(Look().home);
}

// FileSystemRoot is a single separator and is the first place listed.
TEST(Places, TheRootIsTheFileSystemRoot) {
    EXPECT_EQ(platform::FileSystemRoot(), std::string(1, platform::PathSeparator));
    const auto places = platform::FolderTreePlaces();
    ASSERT_FALSE(places.empty());
    EXPECT_EQ(places.front().path, platform::FileSystemRoot());
}

}  // namespace
