"""Installing as players and Debian users expect: an install under any prefix
writes nothing outside it and its launcher finds its game; the Debian package
holds a valid menu entry and metainfo; a game installed for the whole system
keeps each player's saves in that player's own folder."""

import glob
import os
import pwd
import subprocess
import time
import unittest

# The module, not its class: a test class in this module's names would run here too.
import test_launcher as launcher_e2e
from xharness import EngineTestCase, wait_exit

BUILD = os.environ.get("TORVANE_BUILD_DIR")
SYSTEM_SETTING = "/etc/xdg/QUELLAN/Torvane.conf"


def file_state(path):
    try:
        st = os.stat(path)
        return (st.st_ino, st.st_mtime_ns, st.st_size)
    except FileNotFoundError:
        return None


def run(*args, **kw):
    return subprocess.run(list(args), check=True, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, **kw).stdout


class InstallTest(EngineTestCase):
    temp_dir = launcher_e2e.LauncherTest.temp_dir
    start_launcher = launcher_e2e.LauncherTest.start_launcher
    engine_started = launcher_e2e.LauncherTest.engine_started
    end_process = staticmethod(launcher_e2e.LauncherTest.end_process)

    def install(self, prefix):
        """Installs the build under `prefix`; returns the files it wrote."""
        env = dict(os.environ)
        env.pop("DESTDIR", None)
        run("cmake", "--install", BUILD, "--prefix", prefix, env=env)
        with open(os.path.join(BUILD, "install_manifest.txt"), encoding="utf-8") as f:
            return f.read().splitlines()

    def test_an_install_under_a_prefix_stays_inside_it_and_its_start_finds_the_game(self):
        system_before = file_state(SYSTEM_SETTING)
        prefix = os.path.join(self.temp_dir("torvane-home-"), ".local")
        installed = self.install(prefix)
        self.assertEqual(file_state(SYSTEM_SETTING), system_before)
        self.assertTrue(installed)
        for path in installed:
            self.assertTrue(path.startswith(prefix + "/"), path)
        game = os.path.join(prefix, "lib", "torvane")
        setting = os.path.join(prefix, "etc", "xdg", "QUELLAN", "Torvane.conf")
        with open(setting, encoding="utf-8") as f:
            self.assertEqual(f.read(), f'[General]\nPath="{game}"\n')
        self.assertTrue(os.path.isfile(os.path.join(
            prefix, "share", "metainfo", "org.torvane.Torvane.metainfo.xml")))

        # No system setting at all, started from an empty folder: the
        # setting beside its own install names the game.
        start = self.start_launcher(program=os.path.join(prefix, "bin", "Start"))
        self.assertEqual(wait_exit(start), 0)
        self.engine_started(game)

    def test_the_debian_package_holds_a_valid_menu_entry_metainfo_and_its_setting(self):
        out = self.temp_dir("torvane-deb-")
        run("cpack", "-G", "DEB", "-B", out, "--config", os.path.join(BUILD, "CPackConfig.cmake"))
        (deb,) = glob.glob(os.path.join(out, "torvane_*.deb"))
        root, control = os.path.join(out, "root"), os.path.join(out, "control")
        run("dpkg-deb", "-x", deb, root)
        run("dpkg-deb", "-e", deb, control)

        with open(os.path.join(control, "conffiles"), encoding="utf-8") as f:
            self.assertEqual(f.read().split(), [SYSTEM_SETTING])
        fields = run("dpkg-deb", "-f", deb, "Package", "Depends", "Section")
        self.assertIn("Package: torvane\n", fields)
        self.assertIn("fonts-ipafont-gothic", fields)
        self.assertIn("libqt6widgets6", fields)
        for dirpath, _, names in os.walk(root):
            for name in names:
                path = "/" + os.path.relpath(os.path.join(dirpath, name), root)
                self.assertTrue(path.startswith("/usr/") or path == SYSTEM_SETTING, path)
        for name in ("Torvane", "SCR.ifx", "GRP.ifx", "MSG.dat", "VFN.dat", "Sound/M00.wav"):
            self.assertTrue(os.path.isfile(os.path.join(root, "usr/lib/torvane", name)), name)
        self.assertTrue(os.access(os.path.join(root, "usr/bin/Start"), os.X_OK))
        self.assertTrue(os.path.isfile(
            os.path.join(root, "usr/share/icons/hicolor/scalable/apps/torvane.svg")))

        with open(os.path.join(root, SYSTEM_SETTING[1:]), encoding="utf-8") as f:
            self.assertEqual(f.read(), '[General]\nPath="/usr/lib/torvane"\n')
        desktop = os.path.join(root, "usr/share/applications/torvane.desktop")
        entry = launcher_e2e.read_desktop_entry(desktop)
        self.assertEqual(launcher_e2e.exec_arguments(entry["Exec"]), ["/usr/bin/Start"])
        self.assertEqual(entry["Path"], "/usr/lib/torvane")
        run("desktop-file-validate", desktop)
        run("appstreamcli", "validate", "--no-net",
            os.path.join(root, "usr/share/metainfo/org.torvane.Torvane.metainfo.xml"))

    @unittest.skipUnless(os.geteuid() == 0, "needs root, to play as another user")
    def test_a_system_install_keeps_another_players_saves_in_their_own_folder(self):
        nobody = pwd.getpwnam("nobody")
        prefix = os.path.join(self.temp_dir("torvane-system-"), "usr")
        os.chmod(os.path.dirname(prefix), 0o755)
        self.install(prefix)
        game = os.path.join(prefix, "lib", "torvane")
        game_files = sorted(os.listdir(game))
        home = self.temp_dir("torvane-player-")
        runtime = os.path.join(home, "run")
        os.mkdir(runtime, 0o700)
        for path in (home, runtime):
            os.chown(path, nobody.pw_uid, nobody.pw_gid)
        os.chmod(home, 0o755)
        env = dict(self.x.env, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_RUNTIME_DIR=runtime)

        def play():
            """Starts the installed engine as the player, waits for its window
            and ends it in order; returns what it wrote to stderr."""
            log = os.path.join(home, "stderr")
            with open(log, "w") as err:
                proc = subprocess.Popen(
                    ["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}",
                     "--clear-groups", os.path.join(game, "Torvane")],
                    cwd="/", env=env, stdout=subprocess.DEVNULL, stderr=err)
            self.addCleanup(lambda: proc.poll() is None and proc.kill())
            window = self.x.wait_window("Torvane", timeout=20)
            self.assertEqual(self.x.geometry(window)[2:], (640, 480))
            time.sleep(1)
            self.end_process(proc.pid)
            wait_exit(proc)
            with open(log, encoding="utf-8", errors="replace") as f:
                return f.read()

        stderr = play()
        self.assertNotIn("error", stderr)
        (saves,) = glob.glob(os.path.join(home, "data", "torvane", "*"))
        # The saves, and the lock that keeps a second engine off them.
        names = [".Torvane.lock", "Save00.dat"] + [f"Save{n:02d}.dat" for n in range(1, 31)]
        self.assertEqual(sorted(os.listdir(saves)), names)
        self.assertEqual(os.stat(os.path.join(saves, "Save00.dat")).st_uid, nobody.pw_uid)
        self.assertEqual(sorted(os.listdir(game)), game_files)

        # The second start finds the saves: none is made again.
        slot = file_state(os.path.join(saves, "Save05.dat"))
        stderr = play()
        self.assertNotIn("error", stderr)
        self.assertEqual(file_state(os.path.join(saves, "Save05.dat")), slot)
        self.assertEqual(sorted(os.listdir(game)), game_files)


if __name__ == "__main__":
    unittest.main()
