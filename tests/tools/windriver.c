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
   windriver foreground                print the class and text of the foreground window */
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
        printf("caption %s\n", caption);
        EnumChildWindows(box, print_child, 0);
        fflush(stdout);
        if (argc > 3) {
          PostMessageA(box, WM_COMMAND, MAKEWPARAM(atoi(argv[3]), BN_CLICKED), 0);
        } else {
          struct FirstButton b = {0};
          EnumChildWindows(box, first_button, (LPARAM)&b);
          if (b.button)
            PostMessageA(box, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(b.button), BN_CLICKED), (LPARAM)b.button);
        }
        return 0;
      }
      if ((int)(end - GetTickCount()) <= 0) return 1;
      Sleep(50);
    }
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
