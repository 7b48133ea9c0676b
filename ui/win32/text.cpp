// The text gadget's and the message box's text: wrapped at spaces and drawn line by line, left,
// centred or right, in the control's font. Drawn here rather than by the system's static control,
// whose right-aligned text drops the last character under Wine.
#include "ui/win32/win32.h"

#include <algorithm>

namespace ui::win32 {
namespace {

// A WM_SETFONT's font handle is kept as a window property under this name, read back by Paint and
// WM_GETFONT and removed at WM_NCDESTROY; the control never deletes the font.
constexpr wchar_t FontProperty[] = L"PixelquetscherFont";

int Width(HDC dc, const std::wstring& text) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

// Fills the client area with the button face, then draws each wrapped line at y = 0, tmHeight, 2 ×
// tmHeight and so on, stopping once a line would start at or below the bottom edge.
void Paint(HWND hwnd, HDC dc) {
    RECT box{};
    GetClientRect(hwnd, &box);
    FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
    auto* font = static_cast<HFONT>(GetPropW(hwnd, FontProperty));
    // With no font property, the DC's default font draws the text and nothing needs restoring.
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    // SS_TYPEMASK keeps only the type bits, so SS_RIGHT and SS_CENTER compare whole; any other
    // type draws from x = 0.
    const LONG align = GetWindowLongW(hwnd, GWL_STYLE) & SS_TYPEMASK;
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    int y = 0;
    for (const std::wstring& line : WrapLines(dc, WindowTextOf(hwnd), box.right)) {
        if (y >= box.bottom)
            break;
        // Each character placed where the measure put it, so that the line ends where it was
        // measured to end.
        const int count = static_cast<int>(line.size());
        // ends[i] receives the extent of the first i + 1 characters, so each advance is the
        // difference of neighbouring ends: ends 7, 15, 20 give advances 7, 8, 5.
        std::vector<int> ends(line.size() + 1, 0);
        SIZE size{};
        GetTextExtentExPointW(dc, line.c_str(), count, 0, nullptr, ends.data(), &size);
        std::vector<int> advances(line.size() + 1, 0);
        for (std::size_t i = 0; i < line.size(); ++i)
            advances[i] = ends[i] - (i > 0 ? ends[i - 1] : 0);
        const int width = size.cx;
        // A line wider than the box gets a negative x under right or centre alignment, and
        // ETO_CLIPPED cuts what falls outside the client rectangle; centring rounds down, so a
        // 101-pixel line in a 200-pixel box starts at 49.
        const int x = align == SS_RIGHT    ? box.right - width
                      : align == SS_CENTER ? (box.right - width) / 2
                                           : 0;
        ExtTextOutW(dc, x, y, ETO_CLIPPED, &box, line.c_str(), static_cast<UINT>(count),
                    advances.data());
        // Lines step by tmHeight alone, the same step TextSize counts per line, so a box sized by
        // TextSize holds every line.
        y += metrics.tmHeight;
    }
    if (old)
        SelectObject(dc, old);
}

LRESULT CALLBACK TextProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(hwnd, &paint);
            Paint(hwnd, dc);
            EndPaint(hwnd, &paint);
            return 0;
        }
        // The low word of lParam is the redraw flag; when it is clear, the new font shows at the
        // next paint.
        case WM_SETFONT:
            SetPropW(hwnd, FontProperty, reinterpret_cast<HANDLE>(wParam));
            if (LOWORD(lParam))
                InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(GetPropW(hwnd, FontProperty));
        // The default procedure stores the text that WindowTextOf reads back; the repaint then
        // shows it rewrapped.
        case WM_SETTEXT: {
            const LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return result;
        }
        // Repaints so the text switches between the button-text and gray-text colours.
        case WM_ENABLE:
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_NCHITTEST:
            return HTTRANSPARENT;  // a text takes no clicks, as a static text does not
        // Breaks rather than returns, so DefWindowProcW still handles WM_NCDESTROY after the
        // property is gone.
        case WM_NCDESTROY:
            RemovePropW(hwnd, FontProperty);
            break;
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

// The outer loop runs while start <= size, so an empty text yields one empty line and a text
// ending in a newline yields a final empty line.
std::vector<std::wstring> WrapLines(HDC dc, const std::wstring& text, int width) {
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    // Each line of the text (CR LF or LF), wrapped at spaces; a word wider than the box keeps a
    // line of its own and is cut off at the box's edge.
    while (start <= text.size()) {
        std::size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring paragraph = text.substr(start, end - start);
        if (!paragraph.empty() && paragraph.back() == L'\r')
            paragraph.pop_back();
        std::wstring line;
        bool first = true;
        std::size_t at = 0;
        // Consecutive or trailing spaces make empty words, so those spaces are kept in the line.
        while (at <= paragraph.size()) {
            std::size_t space = paragraph.find(L' ', at);
            if (space == std::wstring::npos)
                space = paragraph.size();
            const std::wstring word = paragraph.substr(at, space - at);
            const std::wstring longer = first ? word : line + L' ' + word;
            // The first word is taken whatever its width; later words join while the joined line
            // fits: at width 50 with words 30 pixels wide, "aa bb" measures over 50, so "aa" is
            // pushed and "bb" starts the next line.
            if (first || Width(dc, longer) <= width) {
                line = longer;
            } else {
                lines.push_back(line);
                line = word;
            }
            first = false;
            at = space + 1;
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Width is the widest wrapped line, height tmHeight per line; at width 1 each word wraps alone, so
// cx is the widest word.
SIZE TextSize(HDC dc, const std::wstring& text, int width) {
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SIZE size{0, 0};
    for (const std::wstring& line : WrapLines(dc, text, width)) {
        size.cx = std::max<LONG>(size.cx, Width(dc, line));
        size.cy += metrics.tmHeight;
    }
    return size;
}

// Draws the text black on white in a bitmap wider than the measure by the widest character plus 8,
// then scans columns from the right; the first column with a non-white pixel at x gives x + 1.
int InkWidth(HDC dc, const std::wstring& text) {
    if (text.empty())
        return 0;
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    // Room beyond the measured width for whatever reaches past it.
    const int width = size.cx + metrics.tmMaxCharWidth + 8;
    const int height = metrics.tmHeight + 2;
    HDC paper = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    // Without a memory DC or bitmap, the measured width is returned instead.
    if (!paper || !bitmap) {
        if (bitmap)
            DeleteObject(bitmap);
        if (paper)
            DeleteDC(paper);
        return size.cx;
    }
    HGDIOBJ oldBitmap = SelectObject(paper, bitmap);
    // Selects the font currently in dc, so the ink is that of the caller's font.
    HGDIOBJ oldFont = SelectObject(paper, GetCurrentObject(dc, OBJ_FONT));
    const RECT all{0, 0, width, height};
    SetBkColor(paper, RGB(255, 255, 255));
    SetTextColor(paper, RGB(0, 0, 0));
    ExtTextOutW(paper, 0, 1, ETO_OPAQUE, &all, text.c_str(), static_cast<UINT>(text.size()),
                nullptr);
    int ink = 0;
    // A text that leaves no ink, such as spaces alone, returns 0.
    for (int x = width - 1; x >= 0 && ink == 0; --x) {
        for (int y = 0; y < height; ++y) {
            if (GetPixel(paper, x, y) != RGB(255, 255, 255)) {
                ink = x + 1;
                break;
            }
        }
    }
    SelectObject(paper, oldFont);
    SelectObject(paper, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(paper);
    return ink;
}

// With no background brush the default erase leaves the client area alone; Paint fills it instead.
void RegisterTextClass() {
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = TextProc;
    c.hInstance = GetModuleHandleW(nullptr);
    c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    c.lpszClassName = TextClass;
    RegisterClassExW(&c);
}

}  // namespace ui::win32
