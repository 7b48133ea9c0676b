// Shortcut files through the shell's link object (IShellLinkW, saved and loaded through
// IPersistFile), and the user's Send To folder as the shell names it.
#include "platform/shell_link.h"

// windows.h first: the other system headers build on it.
#include <windows.h>

#include <commctrl.h>  // the hot keys' modifier bits
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cwchar>

#include "platform/paths.h"
#include "wide.h"

namespace platform {

namespace {

using win32::Narrow;
using win32::Widen;

constexpr char ShortcutName[] = "Pixelquetscher.lnk";

// COM for the calling thread for as long as it lives. A thread that already runs COM in the
// other threading model keeps it: the link object works in either, and only a successful
// initialisation (S_OK or S_FALSE) is undone.
class ComScope {
  public:
    ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(result_))
            CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

    bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

  private:
    HRESULT result_;
};

// One reference to a COM object, released with the owner.
template <typename T>
class ComRef {
  public:
    ComRef() = default;
    ~ComRef() { reset(); }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    void** out() {
        reset();
        return reinterpret_cast<void**>(&ptr_);
    }
    void reset() {
        if (ptr_)
            ptr_->Release();
        ptr_ = nullptr;
    }

  private:
    T* ptr_ = nullptr;
};

// The string the shell hands out with CoTaskMemAlloc, freed with the owner.
struct TaskString {
    PWSTR text = nullptr;
    ~TaskString() { CoTaskMemFree(text); }
};

bool MakeLinkObject(ComRef<IShellLinkW>& link) {
    return SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IShellLinkW, link.out()));
}

// A field the shell reads into a buffer of its own size; INFOTIPSIZE is the longest it keeps.
template <typename Getter>
std::string ReadField(Getter get) {
    std::wstring buffer(INFOTIPSIZE, L'\0');
    if (FAILED(get(buffer.data(), static_cast<int>(buffer.size()))))
        return {};
    buffer.resize(wcsnlen(buffer.c_str(), buffer.size()));
    return Narrow(buffer);
}

}  // namespace

std::string SendToFolder() {
    // A new profile may not have the folder yet; the shell makes it as Explorer would.
    TaskString folder;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_SendTo, KF_FLAG_CREATE, nullptr, &folder.text)) ||
        !folder.text)
        return {};
    const std::string path = Narrow(folder.text);
    return path.empty() ? path : WithoutTrailingSeparators(path);
}

std::string SendToShortcutPath() {
    const std::string folder = SendToFolder();
    return folder.empty() ? folder : JoinPath(folder, ShortcutName);
}

namespace {

int ShowCommandOf(LinkWindow window) {
    switch (window) {
        case LinkWindow::Maximized:
            return SW_SHOWMAXIMIZED;
        case LinkWindow::Minimized:
            return SW_SHOWMINNOACTIVE;
        case LinkWindow::Normal:
            break;
    }
    return SW_SHOWNORMAL;
}

LinkWindow WindowOf(int showCommand) {
    if (showCommand == SW_SHOWMAXIMIZED)
        return LinkWindow::Maximized;
    if (showCommand == SW_SHOWMINNOACTIVE || showCommand == SW_SHOWMINIMIZED)
        return LinkWindow::Minimized;
    return LinkWindow::Normal;
}

// The virtual-key code in the low byte (a letter's or a digit's is its character), the
// modifiers in the high one.
WORD HotKeyWordOf(const LinkHotKey& hotKey) {
    const BYTE modifiers =
        static_cast<BYTE>((hotKey.shift ? HOTKEYF_SHIFT : 0) |
                          (hotKey.control ? HOTKEYF_CONTROL : 0) | (hotKey.alt ? HOTKEYF_ALT : 0));
    return hotKey.key == 0 ? 0 : MAKEWORD(static_cast<BYTE>(hotKey.key), modifiers);
}

LinkHotKey HotKeyOf(WORD word) {
    const BYTE modifiers = HIBYTE(word);
    return LinkHotKey{.key = static_cast<char>(LOBYTE(word)),
                      .control = (modifiers & HOTKEYF_CONTROL) != 0,
                      .alt = (modifiers & HOTKEYF_ALT) != 0,
                      .shift = (modifiers & HOTKEYF_SHIFT) != 0};
}

}  // namespace

bool WriteShellLink(const std::string& path, const ShellLink& fields) {
    const auto file = Widen(path);
    const auto target = Widen(fields.target);
    const auto arguments = Widen(fields.arguments);
    const auto description = Widen(fields.description);
    const auto workingDirectory = Widen(fields.workingDirectory);
    const auto iconPath = Widen(fields.iconPath.empty() ? fields.target : fields.iconPath);
    if (path.empty() || fields.target.empty() || !file || !target || !arguments || !description ||
        !workingDirectory || !iconPath)
        return false;

    const ComScope com;
    if (!com.usable())
        return false;
    ComRef<IShellLinkW> link;
    if (!MakeLinkObject(link))
        return false;
    if (FAILED(link->SetPath(target->c_str())) || FAILED(link->SetArguments(arguments->c_str())) ||
        FAILED(link->SetDescription(description->c_str())) ||
        FAILED(link->SetWorkingDirectory(workingDirectory->c_str())) ||
        FAILED(link->SetIconLocation(iconPath->c_str(), fields.iconIndex)) ||
        FAILED(link->SetShowCmd(ShowCommandOf(fields.window))) ||
        FAILED(link->SetHotkey(HotKeyWordOf(fields.hotKey))))
        return false;
    ComRef<IPersistFile> persist;
    if (FAILED(link->QueryInterface(IID_IPersistFile, persist.out())))
        return false;
    // The shell writes its own shortcuts straight to their names as well; a half-written one
    // is at worst a broken menu entry, rewritten at the next start.
    return SUCCEEDED(persist->Save(file->c_str(), TRUE));
}

std::optional<ShellLink> ReadShellLink(const std::string& path) {
    const auto file = Widen(path);
    if (!file)
        return std::nullopt;
    const ComScope com;
    if (!com.usable())
        return std::nullopt;
    ComRef<IShellLinkW> link;
    if (!MakeLinkObject(link))
        return std::nullopt;
    ComRef<IPersistFile> persist;
    if (FAILED(link->QueryInterface(IID_IPersistFile, persist.out())) ||
        FAILED(persist->Load(file->c_str(), STGM_READ)))
        return std::nullopt;

    ShellLink fields;
    fields.target = ReadField([&](wchar_t* buffer, int size) {
        // The raw path: what was stored, not a guess of the shell's where the target moved.
        return link->GetPath(buffer, size, nullptr, SLGP_RAWPATH);
    });
    fields.arguments =
        ReadField([&](wchar_t* buffer, int size) { return link->GetArguments(buffer, size); });
    fields.description =
        ReadField([&](wchar_t* buffer, int size) { return link->GetDescription(buffer, size); });
    fields.workingDirectory = ReadField(
        [&](wchar_t* buffer, int size) { return link->GetWorkingDirectory(buffer, size); });
    int iconIndex = 0;
    fields.iconPath = ReadField(
        [&](wchar_t* buffer, int size) { return link->GetIconLocation(buffer, size, &iconIndex); });
    fields.iconIndex = iconIndex;
    int showCommand = 0;
    if (SUCCEEDED(link->GetShowCmd(&showCommand)))
        fields.window = WindowOf(showCommand);
    WORD hotKey = 0;
    if (SUCCEEDED(link->GetHotkey(&hotKey)))
        fields.hotKey = HotKeyOf(hotKey);
    return fields;
}

}  // namespace platform
