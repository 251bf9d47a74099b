// A library that announces itself: loading it writes "planted.marker" beside
// the file it was loaded from. Tests plant it where a library must never be
// taken from, under a system library's name, and look for the marker.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

static void Announce(void) __attribute__((constructor));

static void Announce(void) {
  Dl_info info;
  if (dladdr((void*)&Announce, &info) == 0 || info.dli_fname == NULL) return;
  char marker[4096];
  const char* slash = strrchr(info.dli_fname, '/');
  const size_t folder = slash != NULL ? (size_t)(slash - info.dli_fname) + 1 : 0;
  if (folder + sizeof "planted.marker" > sizeof marker) return;
  memcpy(marker, info.dli_fname, folder);
  strcpy(marker + folder, "planted.marker");
  FILE* file = fopen(marker, "w");
  if (file != NULL) fclose(file);
}

int nvx_planted(void) { return 42; }
