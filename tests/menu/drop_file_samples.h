// Complete drop files as hosts write them, for the round trips of their readers and
// writers. Each is written back byte for byte by a visit that took no time and changed
// nothing.
#pragma once

#include "fixtures/drop_file_test.h"

namespace samples {

// SFDOORS.DAT: user 42, 45 minutes left of 60 allowed with 10 credit minutes, port 2,
// graphics, level 50, node 3.
inline fixtures::lines sfdoors() {
    return {"42", "JOHN Q PUBLIC", "SECRET", "JOHN", "57600", "COM2:", "45", "Y", "0:00", "-1",
            "50", "3", "14", "60", "07:30", "10", "N", "Y", "-1", "0", "-1", "N", "1", "3",
            "C:\\BBS\\UPLOAD", "DEMO SYSOP", "512", "ZMODEM", "8192", "0", "217-555-0100",
            "SPRINGFIELD, IL"};
}

// CALLINFO.BBS: the same layout, graphics as "1" and no credit minutes.
inline fixtures::lines callinfo() {
    fixtures::lines l = sfdoors();
    l[9] = "1";
    l[15] = "0";
    return l;
}

// USERINFO.DAT: 45 minutes left, conference 7.
inline fixtures::lines userinfo() {
    return {"JOHN Q PUBLIC", "38400", "N", "Y", "-1", "C:\\BBS", "DEMO SYSOP", "45", "ANSI",
            "7", "NOT READ 11", "NOT READ 12", "NOT READ 13", "NOT READ 14", "NOT READ 15",
            "NOT READ 16", "14", "512"};
}

}  // namespace samples
