// The in-memory dialog template, read back record by record as the system
// reads it (DLGTEMPLATEEX, then one DLGITEMTEMPLATEEX per control).
// clang-format off
#include "framework/win32/Win32Api.h"  // first: see its header
// clang-format on

#include "framework/win32/Win32DialogTemplate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads the records of a built template.
class CTemplateReader {
public:
    // Views the DWORD vector as bytes. Reads past the end yield 0 but still advance, so a short
    // template makes later fields mismatch instead of reading outside the buffer.
    explicit CTemplateReader(const std::vector<std::uint32_t>& vecTemplate)
        : m_pBytes(reinterpret_cast<const unsigned char*>(vecTemplate.data())),
          m_nSize(vecTemplate.size() * 4) {}

    WORD Word() {
        WORD w = 0;
        // Native order matches the writer's little-endian bytes on Windows.
        if (m_nPos + 2 <= m_nSize) std::memcpy(&w, m_pBytes + m_nPos, 2);
        m_nPos += 2;
        return w;
    }
    std::uint32_t Dword() {
        // The low word is read in its own statement because the operands of | may be evaluated in
        // either order, and each Word call advances the position.
        const WORD wLow = Word();
        return wLow | (static_cast<std::uint32_t>(Word()) << 16);
    }
    short Short() { return static_cast<short>(Word()); }
    BYTE Byte() { return m_nPos < m_nSize ? m_pBytes[m_nPos++] : 0; }
    // A text, or "#n" for an ordinal.
    std::string Text() {
        std::string strText;
        WORD w = Word();
        // 0xFFFF starts an ordinal, shown as "#n". Other text is narrowed word by word to char, so
        // only ASCII compares equal.
        if (w == 0xFFFF) return "#" + std::to_string(Word());
        for (; w != 0; w = Word()) strText += static_cast<char>(w);
        return strText;
    }
    // Rounds up to a multiple of n: position 13 becomes 16 for n = 4.
    void AlignTo(std::size_t n) { m_nPos = (m_nPos + n - 1) / n * n; }

private:
    const unsigned char* m_pBytes;
    std::size_t m_nSize;
    std::size_t m_nPos = 0;
};

struct CItem {
    std::uint32_t dwStyle;
    int x, y, cx, cy;
    std::uint32_t nId;
    std::string strClass;
    std::string strText;
};

TEST(Win32DialogTemplate, RecordsSayWhatTheTemplateSays) {
    // Fields in order: id, caption, cx, cy, font, point size, then the visible, system menu and
    // taskbar button flags, the controls and the status line id.
    const CDialogTemplate tmpl{
        5961,
        "",
        321,
        130,
        "MS Shell Dlg",
        8,
        true,
        false,
        true,
        {{1112, EControlKind::StaticText, "Program : ", 19, 33, 231, 8},
         {1099, EControlKind::ProgressBar, "", 17, 68, 233, 14},
         {1002, EControlKind::PushButton, "Update", 264, 8, 50, 15},
         {-1, EControlKind::GroupBox, "", 9, 20, 250, 101},
         {-1, EControlKind::StaticText, "Centred", 23, 20, 148, 8, SS_CENTER}},
        1112};
    const std::vector<std::uint32_t> vecTemplate = Win32BuildDialogTemplate(tmpl);
    CTemplateReader reader(vecTemplate);
    EXPECT_EQ(reader.Word(), 1);       // version
    EXPECT_EQ(reader.Word(), 0xFFFF);  // extended
    reader.Dword();                    // help id
    // bAppWindow is set, so the extended style is WS_EX_APPWINDOW.
    EXPECT_EQ(reader.Dword(), static_cast<std::uint32_t>(WS_EX_APPWINDOW));
    // Pop-up, caption bar, modal frame, its font; no system menu. The box is
    // shown by the view once it is placed.
    EXPECT_EQ(reader.Dword(), static_cast<std::uint32_t>(WS_POPUP | WS_CAPTION | DS_MODALFRAME |
                                                         DS_SETFONT | DS_FIXEDSYS));
    // Read as a WORD; five controls here.
    EXPECT_EQ(reader.Word(), tmpl.vecControls.size());
    EXPECT_EQ(reader.Short(), 0);
    EXPECT_EQ(reader.Short(), 0);
    EXPECT_EQ(reader.Short(), 321);
    EXPECT_EQ(reader.Short(), 130);
    // Menu, class and the empty caption are each a single 0 word.
    EXPECT_EQ(reader.Text(), "");  // no menu
    EXPECT_EQ(reader.Text(), "");  // the system's dialog class
    EXPECT_EQ(reader.Text(), "");  // caption
    EXPECT_EQ(reader.Word(), 8);
    EXPECT_EQ(reader.Word(), 400);  // weight
    EXPECT_EQ(reader.Byte(), 0);    // not italic
    reader.Byte();                  // character set
    EXPECT_EQ(reader.Text(), "MS Shell Dlg");

    std::vector<CItem> vecItems;
    for (std::size_t i = 0; i < tmpl.vecControls.size(); ++i) {
        // Aligned the same way the writer aligns each item record.
        reader.AlignTo(4);
        reader.Dword();  // help id
        EXPECT_EQ(reader.Dword(), 0u);
        CItem item;
        item.dwStyle = reader.Dword();
        item.x = reader.Short();
        item.y = reader.Short();
        item.cx = reader.Short();
        item.cy = reader.Short();
        item.nId = reader.Dword();
        item.strClass = reader.Text();
        item.strText = reader.Text();
        EXPECT_EQ(reader.Word(), 0);  // no creation data
        vecItems.push_back(item);
    }
    // Id -1 is expected as 0xFFFF. Static texts use atom 0x0082, shown as #130, and buttons and
    // group boxes use atom 0x0080, shown as #128. The centred text has SS_CENTER where the first
    // text has SS_LEFT.
    const std::uint32_t kChild = WS_CHILD | WS_VISIBLE;
    const struct {
        std::uint32_t dwStyle;
        std::uint32_t nId;
        const char* pszClass;
    } kExpected[] = {
        {kChild | SS_LEFT, 1112, "#130"},
        {kChild | PBS_SMOOTH | WS_BORDER, 1099, "msctls_progress32"},
        {kChild | BS_PUSHBUTTON | WS_TABSTOP, 1002, "#128"},  // not a default button
        {kChild | BS_GROUPBOX, 0xFFFF, "#128"},
        {kChild | SS_CENTER, 0xFFFF, "#130"},
    };
    // Text, position and size are compared against the template itself.
    for (std::size_t i = 0; i < vecItems.size(); ++i) {
        SCOPED_TRACE(i);
        const CControlTemplate& c = tmpl.vecControls[i];
        EXPECT_EQ(vecItems[i].dwStyle, kExpected[i].dwStyle);
        EXPECT_EQ(vecItems[i].nId, kExpected[i].nId);
        EXPECT_EQ(vecItems[i].strClass, kExpected[i].pszClass);
        EXPECT_EQ(vecItems[i].strText, c.strText);
        EXPECT_EQ(vecItems[i].x, c.x);
        EXPECT_EQ(vecItems[i].y, c.y);
        EXPECT_EQ(vecItems[i].cx, c.cx);
        EXPECT_EQ(vecItems[i].cy, c.cy);
    }
}

TEST(Win32DialogTemplate, SystemMenuAndTaskbarButtonAsTheTemplateAsks) {
    // Each case flips all three flags, so across the two cases each flag is seen both on and off.
    const struct {
        bool bVisible, bSystemMenu, bAppWindow;
        std::uint32_t dwStyle, dwExStyle;
    } kCases[] = {
        {true, false, true, WS_VISIBLE, WS_EX_APPWINDOW},
        {false, true, false, WS_SYSMENU, 0},
    };
    for (const auto& c : kCases) {
        // No controls and no status line (-1); only the style flags matter.
        const CDialogTemplate tmpl{5962,           "Renova", 222,        50,
                                   "MS Shell Dlg", 8,        c.bVisible, c.bSystemMenu,
                                   c.bAppWindow,   {},       -1};
        // Win32DialogStyle keeps WS_VISIBLE; only the built template drops it.
        EXPECT_EQ(Win32DialogStyle(tmpl),
                  static_cast<std::uint32_t>(WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT |
                                             DS_FIXEDSYS) |
                      c.dwStyle);
        EXPECT_EQ(Win32DialogExStyle(tmpl), c.dwExStyle);
    }
}

}  // namespace
