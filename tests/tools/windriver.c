/* The tests' window driver: finds top-level windows of the program under test, reads their
   texts, answers message boxes and closes windows. A console program run under Wine beside the
   program it drives; it prints what it finds on standard output.

   windriver wait CLASS [MS]           wait until a window of CLASS exists (0) or time out (1)
   windriver gone CLASS [MS]           wait until no window of CLASS exists
   windriver count CLASS               print how many visible windows of CLASS exist
   windriver close CLASS               post WM_CLOSE to every window of CLASS
   windriver texts CLASS               print the texts of the window and its child windows
   windriver msgbox MS [ID]            wait for a message box, print caption and text, press ID
                                       (default: the first button)
   windriver foreground                print the class and text of the foreground window
   windriver rects CLASS               print "id class left top right bottom" per visible control,
                                       in the client coordinates of its top-level window, after
                                       "client WIDTH HEIGHT" of each top-level window
   windriver xwindow CLASS             print the X11 window of the wizard's keyboard window (the
                                       frame dialog floating over a window of CLASS, else that
                                       window), for keys typed on the X display (xdotool)

   Walking a wizard: the controls of the windows of CLASS and of the top-level windows they own
   (the floating frame dialog of background mode), found by control identifier (the first
   visible one, else the first) or, for buttons, by their label without '&':
   windriver controls CLASS            print "id class visible enabled checked text" per control
   windriver text CLASS ID             print the control's text
   windriver waittext CLASS ID TEXT [MS]  wait until the control's text contains TEXT
   windriver press CLASS ID|LABEL      click a button as a user would (exit 3 when it is
                                       disabled or hidden: a user could not click it)
   windriver type CLASS ID TEXT        replace the text of an edit field
   windriver check CLASS ID            click a radio button or check box (exit 3 when disabled)
   windriver key CLASS KEY             send a key to the focused control of the program's thread
                                       as typed: enter, escape, tab, or alt+LETTER
   windriver focus CLASS               print the identifier and class of the focused control
   windriver answer MS TEXT [ID]       wait for a message box whose text contains TEXT, print
                                       caption and texts, press ID (default: the first button) */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct Match {
  const char* cls;
  HWND found[64];
  int count;
  int visible_only;
};

static BOOL CALLBACK collect(HWND w, LPARAM lp) {
  struct Match* m = (struct Match*)lp;
  char cls[128];
  if (!GetClassNameA(w, cls, sizeof cls)) return TRUE;
  if (strcmp(cls, m->cls) != 0) return TRUE;
  if (m->visible_only && !IsWindowVisible(w)) return TRUE;
  if (m->count < 64) m->found[m->count++] = w;
  return TRUE;
}

static int find_all(const char* cls, int visible_only, struct Match* m) {
  memset(m, 0, sizeof *m);
  m->cls = cls;
  m->visible_only = visible_only;
  EnumWindows(collect, (LPARAM)m);
  return m->count;
}

static BOOL CALLBACK print_child(HWND w, LPARAM lp) {
  char cls[128], text[1024];
  GetClassNameA(w, cls, sizeof cls);
  GetWindowTextA(w, text, sizeof text);
  printf("%s %d %s\n", cls, GetDlgCtrlID(w), text);
  return TRUE;
}

static void print_texts(HWND w) {
  char text[1024];
  GetWindowTextA(w, text, sizeof text);
  printf("window %s\n", text);
  EnumChildWindows(w, print_child, 0);
}

struct FirstButton {
  HWND button;
};

static BOOL CALLBACK first_button(HWND w, LPARAM lp) {
  char cls[64];
  struct FirstButton* b = (struct FirstButton*)lp;
  GetClassNameA(w, cls, sizeof cls);
  if (!b->button && _stricmp(cls, "Button") == 0) b->button = w;
  return TRUE;
}

/* Prints a message box's caption and texts, then presses the button id (NULL: its first). */
static void answer_box(HWND box, const char* caption, const char* id) {
  printf("caption %s\n", caption);
  EnumChildWindows(box, print_child, 0);
  fflush(stdout);
  if (id) {
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(atoi(id), BN_CLICKED), 0);
  } else {
    struct FirstButton b = {0};
    EnumChildWindows(box, first_button, (LPARAM)&b);
    if (b.button) PostMessageA(box, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(b.button), BN_CLICKED), (LPARAM)b.button);
  }
}

static int wait_for(const char* cls, int ms, int want_present) {
  struct Match m;
  DWORD end = GetTickCount() + (DWORD)ms;
  for (;;) {
    int n = find_all(cls, 0, &m);
    if ((n > 0) == want_present) {
      if (want_present) printf("found %d\n", n);
      return 0;
    }
    if ((int)(end - GetTickCount()) <= 0) return 1;
    Sleep(50);
  }
}

/* ---- Controls of a wizard ---- */

struct Roots {
  HWND window[64];
  int count;
};

static BOOL CALLBACK collect_owned(HWND w, LPARAM lp) {
  struct Roots* r = (struct Roots*)lp;
  HWND owner = GetWindow(w, GW_OWNER);
  int i, n = r->count;
  for (i = 0; i < n && owner; i++)
    if (r->window[i] == owner && r->count < 64) {
      r->window[r->count++] = w;
      break;
    }
  return TRUE;
}

static int find_roots(const char* cls, struct Roots* r) {
  struct Match m;
  int i;
  memset(r, 0, sizeof *r);
  find_all(cls, 0, &m);
  for (i = 0; i < m.count; i++) r->window[r->count++] = m.found[i];
  if (r->count) EnumWindows(collect_owned, (LPARAM)r);
  return r->count;
}

struct Find {
  int id;            /* -1: by label */
  const char* label;
  HWND found, visible;
};

/* label without '&' compared without regard to case */
static int same_label(const char* text, const char* label) {
  char plain[512];
  int i, j = 0;
  for (i = 0; text[i] && j < 511; i++)
    if (text[i] != '&') plain[j++] = text[i];
  plain[j] = 0;
  return _stricmp(plain, label) == 0;
}

static BOOL CALLBACK find_control(HWND w, LPARAM lp) {
  struct Find* f = (struct Find*)lp;
  int match;
  if (f->id >= 0) {
    match = GetDlgCtrlID(w) == f->id;
  } else {
    char cls[64], text[512];
    GetClassNameA(w, cls, sizeof cls);
    GetWindowTextA(w, text, sizeof text);
    match = _stricmp(cls, "Button") == 0 && same_label(text, f->label);
  }
  if (!match) return TRUE;
  if (!f->found) f->found = w;
  if (!f->visible && IsWindowVisible(w)) f->visible = w;
  return TRUE;
}

static HWND control(const char* cls, const char* what) {
  struct Roots r;
  struct Find f;
  char* end;
  int i;
  memset(&f, 0, sizeof f);
  f.id = (int)strtol(what, &end, 10);
  if (*end || !*what) {
    f.id = -1;
    f.label = what;
  }
  find_roots(cls, &r);
  for (i = 0; i < r.count; i++) EnumChildWindows(r.window[i], find_control, (LPARAM)&f);
  return f.visible ? f.visible : f.found;
}

static void control_text(HWND w, char* text, int size) {
  DWORD_PTR n = 0;
  text[0] = 0;
  if (!SendMessageTimeoutA(w, WM_GETTEXT, size, (LPARAM)text, SMTO_ABORTIFHUNG, 5000, &n)) text[0] = 0;
}

static BOOL CALLBACK print_control(HWND w, LPARAM lp) {
  char cls[128], text[2048];
  DWORD_PTR checked = 0;
  GetClassNameA(w, cls, sizeof cls);
  control_text(w, text, sizeof text);
  if (_stricmp(cls, "Button") == 0) SendMessageTimeoutA(w, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &checked);
  {
    char* p;
    for (p = text; *p; p++)
      if (*p == '\r' || *p == '\n') *p = ' ';
  }
  printf("%d %s %d %d %d %s\n", GetDlgCtrlID(w), cls, IsWindowVisible(w) ? 1 : 0, IsWindowEnabled(w) ? 1 : 0,
         (int)checked, text);
  return TRUE;
}

static BOOL CALLBACK print_rect(HWND w, LPARAM lp) {
  char cls[128];
  RECT r;
  (void)lp;
  if (!IsWindowVisible(w) || !GetDlgCtrlID(w)) return TRUE;
  GetClassNameA(w, cls, sizeof cls);
  GetWindowRect(w, &r);
  MapWindowPoints(0, GetAncestor(w, GA_ROOT), (POINT*)&r, 2);
  printf("%d %s %ld %ld %ld %ld\n", GetDlgCtrlID(w), cls, r.left, r.top, r.right, r.bottom);
  return TRUE;
}

static int usable(HWND w) {
  HWND p;
  for (p = w; p; p = GetParent(p))
    if (!IsWindowVisible(p) || !IsWindowEnabled(p)) return 0;
  return 1;
}

static HWND find_message_box(const char* want, char* caption, int size);

/* The focused window of the thread that owns the windows of cls. */
static HWND focused(const char* cls) {
  struct Match m;
  GUITHREADINFO info;
  if (!find_all(cls, 0, &m)) return 0;
  memset(&info, 0, sizeof info);
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(m.found[0], 0), &info)) return 0;
  return info.hwndFocus;
}

/* Posts what the keyboard would: key down (WM_SYSKEYDOWN with Alt), the character, key up. */
static int send_key(HWND w, const char* key) {
  UINT vk = 0, ch = 0;
  int alt = 0;
  if (_stricmp(key, "enter") == 0) vk = VK_RETURN, ch = '\r';
  else if (_stricmp(key, "escape") == 0) vk = VK_ESCAPE, ch = 27;
  else if (_stricmp(key, "tab") == 0) vk = VK_TAB, ch = '\t';
  else if (_strnicmp(key, "alt+", 4) == 0 && key[4]) {
    alt = 1;
    ch = (unsigned char)key[4];
    vk = (UINT)(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
  } else {
    return 2;
  }
  if (alt) {
    LPARAM context = (LPARAM)1 | ((LPARAM)1 << 29);
    PostMessageA(w, WM_SYSKEYDOWN, vk, context);
    PostMessageA(w, WM_SYSCHAR, ch, context);
    PostMessageA(w, WM_SYSKEYUP, vk, context | ((LPARAM)3 << 30));
  } else {
    PostMessageA(w, WM_KEYDOWN, vk, 1);
    PostMessageA(w, WM_CHAR, ch, 1);
    PostMessageA(w, WM_KEYUP, vk, 1 | ((LPARAM)3 << 30));
  }
  return 0;
}

int main(int argc, char** argv) {
  struct Match m;
  int i;
  if (argc < 2) return 2;
  if (strcmp(argv[1], "wait") == 0 && argc >= 3)
    return wait_for(argv[2], argc > 3 ? atoi(argv[3]) : 10000, 1);
  if (strcmp(argv[1], "gone") == 0 && argc >= 3)
    return wait_for(argv[2], argc > 3 ? atoi(argv[3]) : 10000, 0);
  if (strcmp(argv[1], "count") == 0 && argc >= 3) {
    printf("%d\n", find_all(argv[2], 1, &m));
    return 0;
  }
  if (strcmp(argv[1], "close") == 0 && argc >= 3) {
    find_all(argv[2], 0, &m);
    for (i = 0; i < m.count; i++) PostMessageA(m.found[i], WM_CLOSE, 0, 0);
    printf("closed %d\n", m.count);
    return m.count ? 0 : 1;
  }
  if (strcmp(argv[1], "texts") == 0 && argc >= 3) {
    find_all(argv[2], 0, &m);
    for (i = 0; i < m.count; i++) print_texts(m.found[i]);
    return m.count ? 0 : 1;
  }
  if (strcmp(argv[1], "msgbox") == 0 && argc >= 3) {
    DWORD end = GetTickCount() + (DWORD)atoi(argv[2]);
    for (;;) {
      if (find_all("#32770", 1, &m) > 0) {
        HWND box = m.found[0];
        char caption[512];
        GetWindowTextA(box, caption, sizeof caption);
        answer_box(box, caption, argc > 3 ? argv[3] : NULL);
        return 0;
      }
      if ((int)(end - GetTickCount()) <= 0) return 1;
      Sleep(50);
    }
  }
  if (strcmp(argv[1], "controls") == 0 && argc >= 3) {
    struct Roots r;
    find_roots(argv[2], &r);
    for (i = 0; i < r.count; i++) EnumChildWindows(r.window[i], print_control, 0);
    return r.count ? 0 : 1;
  }
  if (strcmp(argv[1], "text") == 0 && argc >= 4) {
    char text[4096];
    HWND w = control(argv[2], argv[3]);
    if (!w) return 1;
    control_text(w, text, sizeof text);
    printf("%s\n", text);
    return 0;
  }
  if (strcmp(argv[1], "waittext") == 0 && argc >= 5) {
    DWORD end = GetTickCount() + (DWORD)(argc > 5 ? atoi(argv[5]) : 10000);
    char text[4096] = "";
    for (;;) {
      HWND w = control(argv[2], argv[3]);
      if (w) {
        control_text(w, text, sizeof text);
        if (strstr(text, argv[4])) {
          printf("%s\n", text);
          return 0;
        }
      }
      if ((int)(end - GetTickCount()) <= 0) {
        printf("%s\n", text);
        return 1;
      }
      Sleep(50);
    }
  }
  if (strcmp(argv[1], "press") == 0 && argc >= 4) {
    HWND w = control(argv[2], argv[3]);
    if (!w) return 1;
    if (!usable(w)) {
      printf("disabled\n");
      return 3;
    }
    PostMessageA(GetParent(w), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(w), BN_CLICKED), (LPARAM)w);
    return 0;
  }
  if (strcmp(argv[1], "check") == 0 && argc >= 4) {
    HWND w = control(argv[2], argv[3]);
    if (!w) return 1;
    if (!usable(w)) {
      printf("disabled\n");
      return 3;
    }
    PostMessageA(w, BM_CLICK, 0, 0);
    return 0;
  }
  if (strcmp(argv[1], "type") == 0 && argc >= 5) {
    DWORD_PTR n;
    HWND w = control(argv[2], argv[3]);
    if (!w) return 1;
    SendMessageTimeoutA(w, WM_SETTEXT, 0, (LPARAM)argv[4], SMTO_ABORTIFHUNG, 5000, &n);
    return 0;
  }
  if (strcmp(argv[1], "key") == 0 && argc >= 4) {
    HWND w = focused(argv[2]);
    if (!w) return 1;
    return send_key(w, argv[3]);
  }
  if (strcmp(argv[1], "focus") == 0 && argc >= 3) {
    char cls[128] = "";
    HWND w = focused(argv[2]);
    if (!w) return 1;
    GetClassNameA(w, cls, sizeof cls);
    printf("%d %s\n", GetDlgCtrlID(w), cls);
    return 0;
  }
  if (strcmp(argv[1], "answer") == 0 && argc >= 4) {
    DWORD end = GetTickCount() + (DWORD)atoi(argv[2]);
    for (;;) {
      char caption[512];
      HWND box = find_message_box(argv[3], caption, sizeof caption);
      if (box) {
        answer_box(box, caption, argc > 4 ? argv[4] : NULL);
        return 0;
      }
      if ((int)(end - GetTickCount()) <= 0) return 1;
      Sleep(50);
    }
  }
  if (strcmp(argv[1], "rects") == 0 && argc >= 3) {
    struct Roots r;
    find_roots(argv[2], &r);
    for (i = 0; i < r.count; i++) {
      RECT c;
      if (!IsWindowVisible(r.window[i])) continue;
      GetClientRect(r.window[i], &c);
      printf("client %ld %ld\n", c.right, c.bottom);
      EnumChildWindows(r.window[i], print_rect, 0);
    }
    return r.count ? 0 : 1;
  }
  if (strcmp(argv[1], "xwindow") == 0 && argc >= 3) {
    struct Roots r;
    HWND w = 0;
    find_roots(argv[2], &r);
    for (i = 0; i < r.count; i++) {
      char cls[64];
      GetClassNameA(r.window[i], cls, sizeof cls);
      if (i == 0 || (strcmp(cls, "#32770") == 0 && IsWindowVisible(r.window[i]))) w = r.window[i];
    }
    if (!w) return 1;
    /* Wine keeps the X11 window of a top-level window in this property. */
    printf("%lu\n", (unsigned long)(ULONG_PTR)GetPropA(w, "__wine_x11_whole_window"));
    return 0;
  }
  if (strcmp(argv[1], "foreground") == 0) {
    HWND w = GetForegroundWindow();
    char cls[128] = "", text[512] = "";
    if (w) {
      GetClassNameA(w, cls, sizeof cls);
      GetWindowTextA(w, text, sizeof text);
    }
    printf("%s %s\n", cls, text);
    return w ? 0 : 1;
  }
  return 2;
}

struct BoxSearch {
  const char* want;
  HWND found;
};

static BOOL CALLBACK box_has_text(HWND w, LPARAM lp) {
  struct BoxSearch* b = (struct BoxSearch*)lp;
  char cls[64], text[2048];
  GetClassNameA(w, cls, sizeof cls);
  if (_stricmp(cls, "Static") != 0) return TRUE;
  GetWindowTextA(w, text, sizeof text);
  if (strstr(text, b->want)) {
    b->found = w;
    return FALSE;
  }
  return TRUE;
}

/* A visible top-level dialog (message box) with a static text containing want. */
static HWND find_message_box(const char* want, char* caption, int size) {
  struct Match m;
  int i;
  find_all("#32770", 1, &m);
  for (i = 0; i < m.count; i++) {
    struct BoxSearch b;
    b.want = want;
    b.found = 0;
    EnumChildWindows(m.found[i], box_has_text, (LPARAM)&b);
    if (b.found) {
      GetWindowTextA(m.found[i], caption, size);
      return m.found[i];
    }
  }
  return 0;
}
