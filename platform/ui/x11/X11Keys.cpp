// Key symbols to the view layer's key codes and text.

#include "platform/ui/x11/X11State.h"

namespace ui::x11 {

// Translates X key symbols for the view layer: to text, to a key code, or to the answer that the
// key is only a modifier. For text, a code point is chosen from the symbol's range or a keypad
// table and then encoded as one to four UTF-8 bytes; surrogates and values above 0x10FFFF append
// nothing. No function here keeps state, so they may be called in any order.
void appendUtf8(std::string& out, unsigned long cp) {
  if (cp > 0x10FFFFul || (cp >= 0xD800ul && cp <= 0xDFFFul)) return;
  if (cp < 0x80ul) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800ul) {
    out += static_cast<char>(0xC0ul | (cp >> 6));
    out += static_cast<char>(0x80ul | (cp & 0x3Ful));
  } else if (cp < 0x10000ul) {
    // The euro sign, 0x20AC, takes this branch and becomes the bytes E2 82 AC.
    out += static_cast<char>(0xE0ul | (cp >> 12));
    out += static_cast<char>(0x80ul | ((cp >> 6) & 0x3Ful));
    out += static_cast<char>(0x80ul | (cp & 0x3Ful));
  } else {
    out += static_cast<char>(0xF0ul | (cp >> 18));
    out += static_cast<char>(0x80ul | ((cp >> 12) & 0x3Ful));
    out += static_cast<char>(0x80ul | ((cp >> 6) & 0x3Ful));
    out += static_cast<char>(0x80ul | (cp & 0x3Ful));
  }
}

std::string utf8ForKeysym(KeySym keysym) {
  unsigned long cp = 0;
  // The gap from 0x7F to 0x9F holds control codes, which give no text.
  if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) {
    cp = keysym;  // Latin-1 key symbols are their code points
  } else if (keysym >= 0x01000100 && keysym <= 0x0110FFFF) {
    cp = keysym - 0x01000000;  // the Unicode block of key symbols
  } else if (keysym == XK_EuroSign) {
    cp = 0x20AC;
  } else if (keysym >= XK_KP_0 && keysym <= XK_KP_9) {
    cp = '0' + (keysym - XK_KP_0);
  } else {
    switch (keysym) {
      case XK_KP_Space:
        cp = ' ';
        break;
      case XK_KP_Decimal:
        cp = '.';
        break;
      case XK_KP_Separator:
        cp = ',';
        break;
      case XK_KP_Add:
        cp = '+';
        break;
      case XK_KP_Subtract:
        cp = '-';
        break;
      case XK_KP_Multiply:
        cp = '*';
        break;
      case XK_KP_Divide:
        cp = '/';
        break;
      case XK_KP_Equal:
        cp = '=';
        break;
      default:
        return {};
    }
  }
  std::string out;
  appendUtf8(out, cp);
  return out;
}

ui::Key keyForKeysym(KeySym keysym) {
  switch (keysym) {
    case XK_Return:
      return Key::returnKey;
    case XK_KP_Enter:
      return Key::enter;
    case XK_Escape:
      return Key::escape;
    case XK_Tab:
    case XK_KP_Tab:
    // Shift+Tab commonly arrives as this symbol; the result is plain tab, so a caller must read
    // Shift from the event's modifiers.
    case XK_ISO_Left_Tab:
      return Key::tab;
    case XK_BackSpace:
      return Key::backspace;
    case XK_Delete:
    case XK_KP_Delete:
      return Key::deleteForward;
    case XK_Left:
    case XK_KP_Left:
      return Key::left;
    case XK_Right:
    case XK_KP_Right:
      return Key::right;
    case XK_Home:
    case XK_KP_Home:
    case XK_Begin:
      return Key::home;
    case XK_End:
    case XK_KP_End:
      return Key::end;
    default:
      return Key::none;
  }
}

bool isModifierKeysym(KeySym keysym) {
  // The first range also covers Control, Caps Lock, Meta, Alt and Super; Num Lock and Mode_switch
  // lie outside both ranges and need their own tests.
  return (keysym >= XK_Shift_L && keysym <= XK_Hyper_R) ||
         (keysym >= XK_ISO_Lock && keysym <= XK_ISO_Level5_Lock) || keysym == XK_Mode_switch ||
         keysym == XK_Num_Lock;
}

}  // namespace ui::x11
