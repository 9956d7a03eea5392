// Whether a mount's locks reach the other machines, from mountinfo lines as the kernel
// writes them for each kind of mount.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/temp_dir.h"
#include "platform/dos/lock_reach.h"

using platform::classify_mount;
using platform::mount_of;
using platform::parse_mountinfo_line;

namespace {

TEST(LockReach, EachKindOfMountIsClassified) {
    struct mount_case {
        const char* line;
        bool every_machine;
        const char* what;  // the file system and its option, when the locks stay here
    };
    const mount_case cases[] = {
        {"29 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw,errors=remount-ro", true, ""},
        {"40 29 0:35 / /tmp rw,nosuid,nodev shared:20 - tmpfs tmpfs rw,size=8g", true, ""},
        // NFSv4.2 and NFSv3 with the server's lock manager (statd running).
        {"88 29 0:52 / /srv/bbs rw,relatime shared:42 - nfs4 server:/bbs "
         "rw,vers=4.2,rsize=1048576,wsize=1048576,namlen=255,hard,proto=tcp,timeo=600,"
         "retrans=2,sec=sys,clientaddr=10.0.0.2,local_lock=none,addr=10.0.0.1",
         true, ""},
        {"89 29 0:53 / /srv/bbs rw,relatime shared:43 - nfs server:/bbs "
         "rw,vers=3,rsize=1048576,wsize=1048576,namlen=255,hard,proto=tcp,timeo=600,"
         "retrans=2,sec=sys,mountaddr=10.0.0.1,mountvers=3,mountport=20048,mountproto=udp,"
         "local_lock=none,addr=10.0.0.1",
         true, ""},
        // What mount.nfs advises when statd is not running.
        {"90 29 0:54 / /srv/bbs rw,relatime shared:44 - nfs server:/bbs "
         "rw,vers=3,rsize=1048576,wsize=1048576,namlen=255,hard,nolock,proto=tcp,timeo=600,"
         "retrans=2,sec=sys,mountaddr=10.0.0.1,mountvers=3,mountport=20048,mountproto=udp,"
         "local_lock=all,addr=10.0.0.1",
         false, "nfs, nolock"},
        {"91 29 0:55 / /srv/bbs rw,relatime - nfs4 server:/bbs "
         "rw,vers=4.1,hard,proto=tcp,local_lock=posix,addr=10.0.0.1",
         false, "nfs4, local_lock=posix"},
        // Only flock() stays local; the byte-range locks still reach the server.
        {"92 29 0:56 / /srv/bbs rw - nfs server:/bbs rw,vers=3,hard,local_lock=flock", true, ""},
        {"93 29 0:57 / /srv/bbs rw,nosuid,nodev,relatime - fuse.sshfs bbs@server:/srv/bbs "
         "rw,user_id=1000,group_id=1000",
         false, "fuse.sshfs"},
        {"94 29 0:58 / /media/usb rw,relatime - fuseblk /dev/sdb1 rw,user_id=0,group_id=0", true,
         ""},
        {"95 29 0:59 / /srv/smb rw,relatime - cifs //server/bbs rw,vers=3.1.1,nobrl,uid=0", false,
         "cifs, nobrl"},
        {"96 29 0:60 / /srv/smb rw,relatime - cifs //server/bbs rw,vers=3.1.1,uid=0", true, ""},
        // An option of the mount itself, not of the file system, counts as well.
        {"97 29 0:61 / /srv/bbs rw,nolock - nfs server:/bbs rw,vers=3", false, "nfs, nolock"},
    };
    for (const mount_case& c : cases) {
        SCOPED_TRACE(c.line);
        auto m = parse_mountinfo_line(c.line);
        ASSERT_TRUE(m);
        platform::lock_reach reach = classify_mount(*m);
        EXPECT_EQ(reach.every_machine, c.every_machine);
        EXPECT_EQ(reach.what, c.what);
        EXPECT_EQ(reach.fix.empty(), c.every_machine);
    }
}

TEST(LockReach, LinesAreReadFieldByField) {
    // Optional fields before the dash, an escaped blank in the mount point, and none.
    auto m = parse_mountinfo_line(
        "88 29 0:52 / /srv/my\\040bbs rw,relatime shared:42 master:7 - nfs4 server:/b\\134x "
        "rw,vers=4.2");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->device, "0:52");
    EXPECT_EQ(m->mount_point, "/srv/my bbs");
    EXPECT_EQ(m->fs_type, "nfs4");
    EXPECT_EQ(m->source, "server:/b\\x");
    EXPECT_EQ(m->options, "rw,relatime,rw,vers=4.2");
    for (const char* broken : {"", "88 29 0:52 / /srv", "88 29 0:52 / /srv rw shared:1 -",
                               "88 29 0:52 / /srv rw shared:1 - nfs4"})
        EXPECT_FALSE(parse_mountinfo_line(broken)) << broken;
}

TEST(LockReach, TheFilesMountIsFoundByDeviceElseByItsLongestMountPoint) {
    const std::string mountinfo =
        "29 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "88 29 0:52 / /srv rw - nfs4 server:/srv rw,vers=4.2,local_lock=none\n"
        "89 88 0:53 / /srv/bbs rw - nfs server:/bbs rw,vers=3,nolock,local_lock=all\n"
        "90 29 0:54 / /srvx rw - tmpfs tmpfs rw\n";
    struct find_case {
        const char* device;
        const char* path;
        const char* mount_point;
    };
    const find_case cases[] = {
        {"0:53", "/anywhere", "/srv/bbs"},  // the device decides
        {"9:9", "/srv/bbs/USERS", "/srv/bbs"}, {"9:9", "/srv/bb/USERS", "/srv"},
        {"9:9", "/srvx/USERS", "/srvx"},  // not within /srv
        {"9:9", "/etc/passwd", "/"},
    };
    for (const find_case& c : cases) {
        auto m = mount_of(mountinfo, c.device, c.path);
        ASSERT_TRUE(m) << c.path;
        EXPECT_EQ(m->mount_point, c.mount_point) << c.path;
    }
    // A mount over another of the same device: the later one is what the path sees.
    auto m = mount_of(mountinfo + "91 29 0:53 / /mnt rw - tmpfs none rw\n", "0:53", "/x");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->fs_type, "tmpfs");
}

TEST(LockReach, ALocalDirectoryAndAFileNotYetMadeLockForEveryone) {
    fixtures::temp_dir dir;
    EXPECT_TRUE(platform::lock_reach_of(dir.path()).every_machine);
    EXPECT_TRUE(platform::lock_reach_of(dir.at("log/NOT-YET")).every_machine);
}

}  // namespace
