// The machine's special folders and the maker's two installation folders that
// the system derives from them and from the registry. Each call reads the
// registry afresh (registry_file.h caches the file); safe from any thread.
#pragma once

#include "hj/brx/string_base.h"

namespace hj::brx::osdep {

// Where every user's application data lives: /var/lib.
WString GetCommonAppDataFolder();
// Where programs are installed: /opt.
WString GetProgramFilesFolder();

// The maker's public application-data folder: the registry value
// "HJPUBAPPDATADIR" of HKEY_LOCAL_MACHINE\Software\Veltrane\Common\Installer
// as stored, else the common application-data folder joined with "Veltrane".
WString GetHJPubAppDataDir();

// The maker's shared folder: "HJSHAREDDIR" (is32Bit, 32-bit view) or
// "HJSHAREDDIR64" of that key as stored; else its "HJDIR" or "HJDIR64" joined
// with "Shared"; else the program-files folder joined with "Veltrane/Shared".
WString GetHJSharedDir(bool is32Bit);
WString GetHJSharedDir64();

}  // namespace hj::brx::osdep
