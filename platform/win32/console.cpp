// The console over Win32: text to a console through its wide-character call (ClearLine carried
// out by the console calls), to a file or a pipe as UTF-8, CR LF either way; every console counts
// as a terminal; Ctrl-C, Ctrl-Break and closing the console window are caught into a flag.
#include "platform/console.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/names.h"

namespace platform {

namespace {

// The one flag the handler sets; it runs on a thread of its own, and a lock-free store is safe.
std::atomic<bool>* StopFlag = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (!StopFlag)
        return FALSE;
    StopFlag->store(true);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // Windows ends the process when this returns: give the run a moment to stop cleanly
        // (a copy being written is then dropped whole, not left half).
        Sleep(2000);
    }
    return TRUE;
}

}  // namespace

const char LineEnd[] = "\r\n";

namespace {

// UTF-8 as UTF-16 with CR LF line ends; each byte that is no part of a valid sequence shows as
// U+FFFD, as everywhere else a name that is not UTF-8 shows.
std::wstring ConsoleUnits(std::string_view text) {
    std::wstring units;
    units.reserve(text.size() + text.size() / 16);
    for (char32_t c : Utf8Characters(text)) {
        if (c == U'\n' && (units.empty() || units.back() != L'\r')) {
            units += L"\r\n";
        } else if (c >= 0x10000) {
            c -= 0x10000;
            units.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
            units.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
        } else {
            units.push_back(static_cast<wchar_t>(c));
        }
    }
    return units;
}

std::string WithCrLf(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n' && (bytes.empty() || bytes.back() != '\r'))
            bytes += '\r';
        bytes += c;
    }
    return bytes;
}

void WriteBytes(HANDLE handle, std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - at, 1 << 20));
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data() + at, chunk, &written, nullptr) || written == 0)
            return;
        at += written;
    }
}

void WriteUnits(HANDLE handle, std::wstring_view units) {
    for (std::size_t at = 0; at < units.size();) {
        // Old consoles take at most some 64 KiB a call.
        std::size_t chunk = std::min<std::size_t>(units.size() - at, 8192);
        if (at + chunk < units.size() && units[at + chunk - 1] >= 0xD800 &&
            units[at + chunk - 1] < 0xDC00)
            --chunk;  // a pair of surrogates stays together
        DWORD written = 0;
        if (!WriteConsoleW(handle, units.data() + at, static_cast<DWORD>(chunk), &written,
                           nullptr) ||
            written == 0)
            return;
        at += written;
    }
}

// Blanks the rest of the cursor's line, as ClearLine's escape sequence asks.
void EraseToLineEnd(HANDLE handle) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(handle, &info) || info.dwCursorPosition.X >= info.dwSize.X)
        return;
    const DWORD count = static_cast<DWORD>(info.dwSize.X - info.dwCursorPosition.X);
    DWORD done = 0;
    FillConsoleOutputCharacterW(handle, L' ', count, info.dwCursorPosition, &done);
    FillConsoleOutputAttribute(handle, info.wAttributes, count, info.dwCursorPosition, &done);
}

void WriteConverted(HANDLE handle, std::string_view text) {
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        // The console shows characters, not bytes of a code page. The one escape sequence the
        // program writes is carried out here, so that no console (an old one, or Wine's window)
        // shows it as text.
        const std::wstring units = ConsoleUnits(text);
        constexpr std::wstring_view Erase = L"\x1b[K";
        std::wstring_view rest = units;
        for (std::size_t at; (at = rest.find(Erase)) != std::wstring_view::npos;) {
            WriteUnits(handle, rest.substr(0, at));
            EraseToLineEnd(handle);
            rest.remove_prefix(at + Erase.size());
        }
        WriteUnits(handle, rest);
        return;
    }
    WriteBytes(handle, WithCrLf(text));
}

}  // namespace

void WriteText(Stream stream, std::string_view text) {
    HANDLE handle = GetStdHandle(stream == Stream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty())
        return;
    try {
        WriteConverted(handle, text);
    } catch (...) {
        // No memory for the conversion (the program may be saying just that): the bytes as they
        // are still tell it.
        WriteBytes(handle, text);
    }
}

bool OutputIsTerminal() {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    // Every console counts: WriteText carries out ClearLine itself.
    return output != nullptr && output != INVALID_HANDLE_VALUE && GetConsoleMode(output, &mode);
}

void SetStopOnInterrupt(std::atomic<bool>& stop) {
    StopFlag = &stop;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace platform
