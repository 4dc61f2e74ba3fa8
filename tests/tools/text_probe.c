/* Measures texts with a font as the wizard draws them, for tests that check that texts fit
   their controls. Reads a request file, one request per line, and prints one number per
   request line:

   font FACE|HEIGHT             the font of the following requests (LOGFONT height in pixels)
   wrap WIDTH BOLD POINTS TEXT  the height the text needs when it is wrapped at WIDTH pixels
   line BOLD POINTS TEXT        the width the text needs on one line ('&' marks a mnemonic)

   BOLD is 0 or 1, POINTS 0 for the font's own size; "\n" in TEXT is a line break.
   text_probe REQUESTS */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char g_face[LF_FACESIZE] = "Tahoma";
static int g_height = -11;

static HFONT make_font(HDC dc, int bold, int points) {
  LOGFONTA f;
  memset(&f, 0, sizeof f);
  f.lfHeight = points ? -MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72) : g_height;
  f.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  f.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
  lstrcpynA(f.lfFaceName, g_face, LF_FACESIZE);
  return CreateFontIndirectA(&f);
}

static void unescape(char* s) {
  char* out = s;
  for (; *s; s++) {
    if (s[0] == '\\' && s[1] == 'n') {
      *out++ = '\r';
      *out++ = '\n';  /* room: "\n" is two characters too */
      s++;
    } else if (*s != '\r' && *s != '\n') {
      *out++ = *s;
    }
  }
  *out = 0;
}

int main(int argc, char** argv) {
  static char line[8192];
  FILE* in;
  HDC dc = GetDC(0);
  if (argc < 2 || !(in = fopen(argv[1], "rb"))) return 2;
  while (fgets(line, sizeof line, in)) {
    int width = 0, bold = 0, points = 0, n = 0;
    unescape(line);
    if (strncmp(line, "font ", 5) == 0) {
      char* bar = strchr(line + 5, '|');
      if (!bar) return 2;
      *bar = 0;
      lstrcpynA(g_face, line + 5, LF_FACESIZE);
      g_height = atoi(bar + 1);
      continue;
    }
    if (sscanf(line, "wrap %d %d %d %n", &width, &bold, &points, &n) == 3 && n) {
      HFONT font = make_font(dc, bold, points);
      HGDIOBJ old = SelectObject(dc, font);
      RECT r = {0, 0, width, 0};
      DrawTextA(dc, line + n, -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
      printf("%ld\n", r.bottom);
      SelectObject(dc, old);
      DeleteObject(font);
    } else if (sscanf(line, "line %d %d %n", &bold, &points, &n) == 2 && n) {
      HFONT font = make_font(dc, bold, points);
      HGDIOBJ old = SelectObject(dc, font);
      RECT r = {0, 0, 0, 0};
      DrawTextA(dc, line + n, -1, &r, DT_CALCRECT | DT_SINGLELINE);
      printf("%ld\n", r.right);
      SelectObject(dc, old);
      DeleteObject(font);
    } else {
      printf("-1\n");
    }
  }
  fclose(in);
  ReleaseDC(0, dc);
  return 0;
}
