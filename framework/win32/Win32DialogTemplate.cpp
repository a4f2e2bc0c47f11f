// clang-format off
#include "framework/win32/Win32Api.h"  // first: see its header
// clang-format on

#include "framework/win32/Win32DialogTemplate.h"

#include <cstring>
#include <string>

namespace {

constexpr WORD kButtonAtom = 0x0080;
constexpr WORD kStaticAtom = 0x0082;
constexpr const char* kProgressClass = "msctls_progress32";  // PROGRESS_CLASSA
constexpr WORD kFontWeight = 400;                            // FW_NORMAL
constexpr BYTE kFontCharset = 1;                             // DEFAULT_CHARSET

// Writes an extended dialog template (DLGTEMPLATEEX and DLGITEMTEMPLATEEX
// records) into a buffer aligned for the system.
class CTemplateWriter {
public:
    // Bytes are appended in little-endian order, as the template format requires: Word(0x1234)
    // writes 0x34 then 0x12.
    void Byte(BYTE b) { m_bytes.push_back(b); }
    void Word(WORD w) {
        Byte(static_cast<BYTE>(w & 0xFF));
        Byte(static_cast<BYTE>(w >> 8));
    }
    void Dword(std::uint32_t d) {
        Word(static_cast<WORD>(d & 0xFFFF));
        Word(static_cast<WORD>(d >> 16));
    }
    // Goes through short so a negative coordinate is kept in two's complement: -1 is written as
    // 0xFFFF.
    void Short(int n) { Word(static_cast<WORD>(static_cast<short>(n))); }
    // A NUL-terminated UTF-16 text from ANSI text.
    void Text(const std::string& strText) {
        if (!strText.empty()) {
            // The first call only measures. Because the size is passed, the count excludes a
            // terminator, so the terminator comes from Word(0). An empty text or a failed
            // conversion writes just the terminator.
            const int nWide = ::MultiByteToWideChar(CP_ACP, 0, strText.data(),
                                                    static_cast<int>(strText.size()), nullptr, 0);
            std::vector<wchar_t> vecWide(static_cast<std::size_t>(nWide > 0 ? nWide : 0));
            if (nWide > 0) {
                ::MultiByteToWideChar(CP_ACP, 0, strText.data(), static_cast<int>(strText.size()),
                                      vecWide.data(), nWide);
            }
            for (wchar_t ch : vecWide) Word(static_cast<WORD>(ch));
        }
        Word(0);
    }
    void AlignTo(std::size_t nBoundary) {
        while (m_bytes.size() % nBoundary != 0) Byte(0);
    }
    // The template, in storage that is DWORD-aligned.
    std::vector<std::uint32_t> Finish() const {
        // Rounds up to whole DWORDs and zero-fills the tail: 13 bytes become 4 DWORDs.
        std::vector<std::uint32_t> vecAligned((m_bytes.size() + 3) / 4, 0);
        std::memcpy(vecAligned.data(), m_bytes.data(), m_bytes.size());
        return vecAligned;
    }

private:
    std::vector<BYTE> m_bytes;
};

}  // namespace

std::uint32_t Win32ControlStyle(const CControlTemplate& control) {
    std::uint32_t nStyle = WS_CHILD | WS_VISIBLE;
    switch (control.kind) {
        case EControlKind::StaticText:
            nStyle |= SS_LEFT;
            break;
        case EControlKind::GroupBox:
            nStyle |= BS_GROUPBOX;
            break;
        case EControlKind::PushButton:
            nStyle |= BS_PUSHBUTTON | WS_TABSTOP;
            break;
        case EControlKind::ProgressBar:
            nStyle |= PBS_SMOOTH | WS_BORDER;
            break;
    }
    // The control's own styles are ORed in and cannot take bits away. SS_LEFT adds no bits, so
    // SS_CENTER in dwStyle gives centred text.
    return nStyle | control.dwStyle;
}

std::uint32_t Win32DialogStyle(const CDialogTemplate& tmpl) {
    std::uint32_t nStyle = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS;
    if (tmpl.bSystemMenu) nStyle |= WS_SYSMENU;
    if (tmpl.bVisible) nStyle |= WS_VISIBLE;
    return nStyle;
}

std::uint32_t Win32DialogExStyle(const CDialogTemplate& tmpl) {
    return tmpl.bAppWindow ? WS_EX_APPWINDOW : 0;
}

std::vector<std::uint32_t> Win32BuildDialogTemplate(const CDialogTemplate& tmpl) {
    CTemplateWriter writer;
    writer.Word(1);       // dlgVer
    writer.Word(0xFFFF);  // signature: extended template
    writer.Dword(0);      // helpID
    writer.Dword(Win32DialogExStyle(tmpl));
    // The box is created hidden whatever the template says; the view shows it after centring it.
    writer.Dword(Win32DialogStyle(tmpl) & ~static_cast<std::uint32_t>(WS_VISIBLE));
    writer.Word(static_cast<WORD>(tmpl.vecControls.size()));
    // Position 0,0; the view centres the box later.
    writer.Short(0);
    writer.Short(0);
    writer.Short(tmpl.cx);
    writer.Short(tmpl.cy);
    writer.Word(0);  // no menu
    writer.Word(0);  // the system's dialog class
    writer.Text(tmpl.strCaption);
    // Point size, weight, italic flag, character set and typeface follow because the style has
    // DS_SETFONT.
    writer.Word(static_cast<WORD>(tmpl.nPointSize));
    writer.Word(kFontWeight);
    writer.Byte(0);  // not italic
    writer.Byte(kFontCharset);
    writer.Text(tmpl.strFont);
    for (const CControlTemplate& control : tmpl.vecControls) {
        // Each item record must start on a DWORD boundary; the buffer itself becomes DWORD-aligned
        // through Finish.
        writer.AlignTo(4);
        writer.Dword(0);  // helpID
        writer.Dword(0);  // extended style
        writer.Dword(Win32ControlStyle(control));
        writer.Short(control.x);
        writer.Short(control.y);
        writer.Short(control.cx);
        writer.Short(control.cy);
        // Truncated to WORD first, so the DWORD's high word is zero rather than all ones.
        writer.Dword(static_cast<WORD>(control.nId));  // -1 becomes 0xFFFF
        // Progress bars name their class as text. The others give 0xFFFF and a class atom, and
        // group boxes share the button atom with push buttons, told apart only by style.
        if (control.kind == EControlKind::ProgressBar) {
            writer.Text(kProgressClass);
        } else {
            writer.Word(0xFFFF);
            writer.Word(control.kind == EControlKind::StaticText ? kStaticAtom : kButtonAtom);
        }
        writer.Text(control.strText);
        writer.Word(0);  // no creation data
    }
    return writer.Finish();
}
