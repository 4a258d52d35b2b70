// File number 1's failure table: what an errno from opening, reading,
// writing or closing a file means as a failure number. The printer's table
// is kit/model/printer_failures.h.
#pragma once

namespace kit {

// The failure number of errno `err`: a missing file 53, a missing directory
// on the way 76, no permission 70, a name the file system cannot take 64,
// a directory 75, too many open files 67, a full disk or the file size
// limit 61, anything else 57.
int file_failure(int err);

}  // namespace kit
