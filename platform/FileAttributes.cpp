/*
 * Maps a stat mode to attribute bits; one write bit, whoever's, suffices to clear read-only.
 */
#include "platform/FileAttributes.h"

#include <sys/stat.h>

namespace platform {

uint32_t AttributesFromMode(uint32_t mode) {
  if (S_ISDIR(mode)) return faDirectory;
  return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) ? faArchive : faArchive | faReadOnly;
}

} // namespace platform
