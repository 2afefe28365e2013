#!/usr/bin/env python3
"""Stateful scenario test of nuvra.dll's registration, tools and packages, with real clients as
the oracle.

Draws seeded random sequences of what users do (nuvractl register, unregister and check,
regsvr32, copies moved, deleted or overwritten, a registration edited by hand, both packages
through both msiexecs, nuvractl manifest), applies each step in a served 64-bit Wine prefix,
and after every step runs four clients: the 32-bit and the 64-bit script host and a small C++
client of each architecture, which make the object by ProgID and by class id and call both
methods. A model of what is registered says which clients should work; the invariants:

  words   an exit 0 of a register or install means its architecture's clients work; check's
          "everything held" means the clients of its view work, and its FAIL that they fail
          (or that PATH is not the registered file); exit codes are the documented ones, and
          no exit 0 stands beside a FAIL line
  harm    a step aimed at one architecture never changes whether the other one's clients work,
          unless the model says that it must
  model   the clients meet what the model expects, and a command exits as the model expects
  clean   after everything is unregistered and uninstalled, the registry names none of nuvra's
          identifiers or paths, and no folder a package made remains
  inputs  no step writes over a file that it reads, and none leaves a partial file

The fixed sequences in sequences/ run first, every run; then random ones until the budget ends.
A failing sequence prints its seed and steps, is shrunk to the fewest steps that still fail
(each try replayed on a fresh copy of the prefix) and is printed in the sequence file format.

Settings (environment): SCENARIO_SEED (first seed; default from the clock, printed),
SCENARIO_SECONDS (the run's budget, counted from its start, after which no other random
sequence starts; default 150), SCENARIO_STEPS (a bound on the steps instead), SCENARIO_SHRINK=0 (report without shrinking), SCENARIO_KEEP_GOING=1 (go
on after a failing sequence: for the long run), SCENARIO_STRICT=1 (the model makes no allowance
for the open findings that open/ holds).

Exit codes: 0 every sequence held, 1 a sequence failed, 2 usage or set-up failure.
"""

import argparse
import hashlib
import os
import random
import re
import shutil
import subprocess
import sys
import time

CLASS_ID = "{A38C6108-AFE2-41D7-943C-5186D435B9F7}"
INTERFACE_ID = "{05DDBFBC-4E1E-4423-95AC-B9A9110F44DA}"
LIBRARY_ID = "{3F92D8BA-811E-43B7-8691-FD08856BB7ED}"
TYPELIB_MARSHALER = "{00020424-0000-0000-C000-000000000046}"
ARCHS = (32, 64)
OTHER = {32: 64, 64: 32}

# Copies of each build live in folders whose names stress the path handling. A long folder's
# DLL path is past 259 characters; nonansi is outside code page 1252.
KINDS = {
    "plain": "plain",
    "blanks": "with blanks",
    "quote": "it's 100%",
    "nonansi": "\u30c6\u30b9\u30c8",
    "long": "long\\" + "\\".join(["d" * 60] * 4),
}
COPY_STATES = ("ok", "gone", "moved", "other", "text")
NUVRACTL_EXITS = {"register": {0, 3, 4, 5}, "unregister": {0, 3, 4, 5}, "check": {0, 1},
                  "manifest": {0, 1, 3, 4, 5, 6}}
CUSTOM32 = "C:\\sc\\custom pkg\\nuvra (x86)"
CUSTOM64 = "C:\\sc\\custom pkg\\nuvra64"
DEFAULT32 = "C:\\Program Files (x86)\\nuvra"
DEFAULT64 = "C:\\Program Files\\nuvra"
MANIFEST_EXISTING = "<!-- an existing file, kept unless replaced whole -->\n"


class SetupError(Exception):
    pass


class InvalidStep(Exception):
    """A step that the state does not allow: a shrunk sequence that drops the step it needs."""


def log(text=""):
    print(text, flush=True)


# ---------------------------------------------------------------------------------------------
# The prefix: made once, its registry kept, and put back before every sequence.

class Prefix:
    def __init__(self, top, build, path):
        self.top, self.build, self.path = top, build, path
        self.drive = os.path.join(path, "drive_c")
        self.snapshot = path + ".registry"
        self.wine64 = shutil.which("wine64") or "/usr/lib/wine/wine64"
        self.base_env = dict(os.environ)

    def script(self, *args):
        return subprocess.run(["bash", os.path.join(self.top, "scripts", "wine-prefix.sh"),
                               *args, self.path, "win64"], env=self.base_env,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)

    def environment(self, strip_locale):
        """Wine's environment as the harness gives it (scripts/wine-env.sh), from the run's
        own or, for a sequence that needs it, from one without any locale setting."""
        base = {k: v for k, v in self.base_env.items()
                if not (strip_locale and (k in ("LANG", "LANGUAGE") or k.startswith("LC_")))}
        base.update(WINEPREFIX=self.path, WINEARCH="win64")
        listing = subprocess.run(
            ["bash", "-c", 'source "$1/scripts/wine-env.sh" && env -0', "-", self.top],
            env=base, stdout=subprocess.PIPE, check=True).stdout
        return dict(item.split("=", 1) for item in listing.decode().split("\0") if "=" in item)

    def make(self):
        result = self.script("serve")
        if result.returncode != 0:
            raise SetupError("the prefix could not be made: " + result.stdout)
        self.stop()
        os.makedirs(self.snapshot, exist_ok=True)
        for name in ("system.reg", "user.reg", "userdef.reg"):
            shutil.copy2(os.path.join(self.path, name), os.path.join(self.snapshot, name))

    def stop(self):
        result = self.script("stop")
        return result.returncode == 0, result.stdout

    def reset(self):
        """The registry as the fresh prefix had it; no copy, probe or package folder."""
        self.stop()
        for name in ("system.reg", "user.reg", "userdef.reg"):
            shutil.copy2(os.path.join(self.snapshot, name), os.path.join(self.path, name))
        for folder in ("sc", "probe", "Program Files/nuvra", "Program Files (x86)/nuvra",
                       "windows/Installer"):
            shutil.rmtree(os.path.join(self.drive, folder), ignore_errors=True)
        # Wine's services now and then fail to start on a busy machine: a second try, and a
        # third, after stopping what the first left.
        for attempt in range(3):
            result = self.script("start")
            if result.returncode == 0:
                return
            log("scenario: starting the prefix failed (try %d of 3): %s" % (
                attempt + 1, result.stdout.strip()))
            self.stop()
        raise SetupError("the prefix could not be started: " + result.stdout)

    def unix(self, windows):
        assert windows[:3].upper() == "C:\\", windows
        return os.path.join(self.drive, *windows[3:].split("\\"))

    def registry_text(self):
        """The registry files as the stopped server saved them."""
        text = ""
        for name in ("system.reg", "user.reg"):
            with open(os.path.join(self.path, name), encoding="utf-8", errors="replace") as f:
                text += f.read()
        return text


# ---------------------------------------------------------------------------------------------
# Running Windows programs.

class Runner:
    def __init__(self, prefix, env):
        self.prefix, self.env = prefix, env

    def run(self, command, cwd=None, timeout=180):
        try:
            done = subprocess.run(command, cwd=cwd, env=self.env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  timeout=timeout)
        except subprocess.TimeoutExpired as expired:
            return -1, "timed out after %d s: %s" % (timeout, expired.stdout or b"")
        except OSError as error:  # a working folder that cannot be entered
            return -1, str(error)
        out = done.stdout.decode("utf-8", "replace").replace("\r", "")
        err = "".join(line + "\n" for line in
                      done.stderr.decode("utf-8", "replace").replace("\r", "").splitlines()
                      if ":fixme:" not in line and line.strip())
        return done.returncode, out + err

    def start(self, command):
        return subprocess.Popen(command, env=self.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

    def clients(self):
        """Every client's verdict, run side by side: {arch: (works, detail)}."""
        probe = "C:\\probe"
        commands = {
            ("script", 32): ["wine", "C:\\windows\\syswow64\\cscript.exe", "//nologo",
                             probe + "\\probe.vbs"],
            ("script", 64): [self.prefix.wine64, "cscript", "//nologo", probe + "\\probe.vbs"],
            ("probe", 32): ["wine", probe + "\\probe32.exe"],
            ("probe", 64): ["wine", probe + "\\probe64.exe"],
        }
        started = {key: self.start(command) for key, command in commands.items()}
        verdicts = {}
        for key, process in started.items():
            try:
                out, _ = process.communicate(timeout=120)
            except subprocess.TimeoutExpired:
                process.kill()
                out, _ = process.communicate()
                out = b"timed out"
            text = out.decode("utf-8", "replace").replace("\r", "").strip().replace("\n", " | ")
            good = 10 if key[0] == "script" else 0
            verdicts[key] = (process.returncode == good, text or "exit %d" % process.returncode)
        return {arch: (verdicts[("script", arch)][0] and verdicts[("probe", arch)][0],
                       verdicts[("script", arch)][1] + "; " + verdicts[("probe", arch)][1])
                for arch in ARCHS}


# ---------------------------------------------------------------------------------------------
# The model: what is registered where, and so which clients should work.

class Model:
    def __init__(self):
        self.copies = {(a, k): "ok" for a in ARCHS for k in KINDS}
        self.view = {32: None, 64: None}     # ("copy", kind) | ("pkg",) | ("bare",) | "?"
        self.library = {32: None, 64: None}  # ("copy", kind) | ("pkg",) | "?"
        self.progids = False                 # True | False | None (unknown)
        self.package = None                  # {"kind", "msiexec", "folder", "version"}
        self.registered = {32: set(), 64: set()}  # every copy registered, for the clean-up
        # Wine's RegisterTypeLib points the interface of both views at the type-library
        # marshaler; this view's DllRegisterServer points its own back at nuvra's proxy/stub.
        self.marshaled = {32: False, 64: False}

    def location_works(self, place, arch):
        if place is None:
            return False
        if place == "?":
            return None
        if place[0] == "copy":
            state = self.copies[(arch, place[1])]
            return {"ok": True, "gone": False, "moved": False, "text": False}.get(state)
        if place[0] == "pkg":
            return self.package is not None
        return False  # a bare file name: no client's folder holds nuvra.dll

    def expect(self, arch):
        """True, False, or None where the model cannot tell."""
        server = self.location_works(self.view[arch], arch)
        library = self.library[arch]
        if library is None and arch == 64:
            library = self.library[32]  # 64-bit LoadRegTypeLib falls back to win32
            libraryArch = 32
        else:
            libraryArch = arch
        typelib = self.location_works(library, libraryArch)
        parts = [server, typelib, self.progids]
        if self.marshaled[arch] and library == ("copy", "nonansi"):
            # Wine's type-library marshaler does not load a library whose path lies outside the
            # ANSI code page (0x80029C4A from a second apartment; calls by name work).
            parts.append(None)
        if False in parts:
            return False
        if None in parts:
            return None
        return True

    def clear_view(self, arch):
        self.view[arch] = None
        if self.view[OTHER[arch]] is None:
            self.progids = False


def windows_folder(arch, kind):
    return "C:\\sc\\%d\\%s" % (arch, KINDS[kind])


def windows_dll(arch, kind):
    return windows_folder(arch, kind) + "\\nuvra.dll"


# ---------------------------------------------------------------------------------------------
# Steps. A step is a line of words: its action, then its arguments.

class Scenario:
    def __init__(self, prefix, packages, strip_locale=False):
        self.prefix = prefix
        self.packages = packages
        self.runner = Runner(prefix, prefix.environment(strip_locale))
        self.model = Model()
        self.clients_before = None
        self.client_checks = 0

    # -- set-up ------------------------------------------------------------------------------
    def build_dir(self, arch):
        return os.path.join(self.prefix.build, "bin" if arch == 32 else "bin64")

    def place_copy(self, arch, kind):
        folder = self.prefix.unix(windows_folder(arch, kind))
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        for name in ("nuvra.dll", "nuvractl.exe"):
            shutil.copy2(os.path.join(self.build_dir(arch), name), folder)

    def set_up(self):
        probe = self.prefix.unix("C:\\probe")
        os.makedirs(probe)
        shutil.copy2(os.path.join(os.path.dirname(__file__), "probe.vbs"), probe)
        for arch in ARCHS:
            shutil.copy2(os.path.join(self.build_dir(arch), "probe_client.exe"),
                         os.path.join(probe, "probe%d.exe" % arch))
            tools = self.prefix.unix("C:\\sc\\tools%d" % arch)
            os.makedirs(tools)
            shutil.copy2(os.path.join(self.build_dir(arch), "nuvractl.exe"), tools)
            for kind in KINDS:
                self.place_copy(arch, kind)
        self.hashes = {arch: sha(os.path.join(self.build_dir(arch), "nuvra.dll")) for arch in ARCHS}
        self.clients_before = self.runner.clients()
        self.client_checks += 1

    # -- the actions -------------------------------------------------------------------------
    def nuvractl(self, arch, words, kind, with_path):
        """Runs a copy's own nuvractl (PATH left out), or the tools folder's one with PATH."""
        if with_path:
            exe = "C:\\sc\\tools%d\\nuvractl.exe" % arch
            return self.runner.run(["wine", exe] + words + [windows_dll(arch, kind)],
                                   cwd=self.prefix.unix("C:\\sc\\tools%d" % arch))
        folder = windows_folder(arch, kind)
        return self.runner.run(["wine", folder + "\\nuvractl.exe"] + words,
                               cwd=self.prefix.unix(folder))

    def regsvr32(self, arch, kind, undo):
        exe = self.prefix.wine64 if arch == 64 else "wine"
        program = "regsvr32" if arch == 64 else "C:\\windows\\syswow64\\regsvr32.exe"
        return self.runner.run([exe, program, "/s"] + (["/u"] if undo else []) +
                               [windows_dll(arch, kind)], cwd=self.prefix.unix("C:\\sc"))

    def msiexec(self, bits, words):
        exe = self.prefix.wine64 if bits == 64 else "wine"
        return self.runner.run([exe, "msiexec"] + words + ["/qn"], cwd=self.prefix.unix("C:\\sc"),
                               timeout=300)

    # -- one step ----------------------------------------------------------------------------
    def apply(self, step):
        """Applies one step; returns (findings, output)."""
        words = step.split()
        action = words[0]
        handler = getattr(self, "step_" + action.replace("-", "_"))
        findings, output, aimed = handler(*words[1:])
        after = self.runner.clients()
        self.client_checks += 1
        before = self.clients_before
        for arch in ARCHS:
            expected = self.model.expect(arch)
            if expected is not None and after[arch][0] != expected:
                findings.append("model: the %d-bit clients %s, the model expects them to %s" %
                                (arch, "work" if after[arch][0] else "fail",
                                 "work" if expected else "fail"))
        for arch in ARCHS:
            if arch in aimed or OTHER[arch] not in aimed:
                continue
            expected = self.model.expect(arch)
            if after[arch][0] != before[arch][0] and expected is not None and \
                    self.expected_before[arch] == expected:
                findings.append("harm: a step aimed at the %d-bit build made the %d-bit clients %s" %
                                (OTHER[arch], arch, "work" if after[arch][0] else "fail"))
        for check in self.pending_words:
            finding = check(after)
            if finding:
                findings.append("words: " + finding)
        findings += self.check_inputs()
        self.clients_before = after
        return findings, output, after

    def begin(self):
        self.expected_before = {a: self.model.expect(a) for a in ARCHS}
        self.pending_words = []

    def words_work(self, arch, what):
        self.pending_words.append(
            lambda after: None if after[arch][0] else
            "%s, yet the %d-bit clients fail: %s" % (what, arch, after[arch][1]))

    def exit_and_lines(self, command, rc, out, findings):
        fails = [line for line in out.splitlines() if line.startswith("FAIL")]
        if rc not in NUVRACTL_EXITS[command]:
            findings.append("words: nuvractl %s exited with %d, not a documented code" % (command, rc))
        if rc == 0 and fails:
            findings.append("words: nuvractl %s exited with 0 beside %s" % (command, fails[0]))
        if command == "check" and rc == 1 and not fails:
            findings.append("words: nuvractl check exited with 1 without a FAIL line")
        return fails

    def expect_exit(self, findings, what, rc, expected):
        if expected is not None and rc != expected:
            findings.append("model: %s exited with %d, the model expects %d" % (what, rc, expected))

    def predicted_register_exit(self, arch, kind):
        if kind == "long" and self.model.copies[(arch, kind)] == "ok":
            return 5
        return {"ok": 0, "gone": 3, "moved": 3, "other": 3, "text": 3}[self.model.copies[(arch, kind)]]

    def step_ctl(self, arch, command, kind, *flags):
        arch = int(arch)
        findings = []
        self.begin()
        words = [command] + (["--typelib"] if "typelib" in flags else [])
        rc, out = self.nuvractl(arch, words, kind, "path" in flags)
        self.exit_and_lines(command, rc, out, findings)
        m = self.model
        what = "nuvractl %s %s of the %d-bit copy in %s" % (command, " ".join(flags), arch, kind)
        if command == "register":
            self.expect_exit(findings, what, rc, self.predicted_register_exit(arch, kind))
            if rc == 0:
                m.view[arch] = ("copy", kind)
                m.progids = True
                m.registered[arch].add(kind)
                m.marshaled[arch] = False
                if "typelib" in flags:
                    m.library[arch] = ("copy", kind)
                    m.marshaled[OTHER[arch]] = True
                    self.words_work(arch, what + " said ok")
                elif self.model.expect(arch):
                    self.words_work(arch, what + " said ok")
        elif command == "unregister":
            state = m.copies[(arch, kind)]
            if state == "ok" and kind != "long":
                self.expect_exit(findings, what, rc, 0)
            if "typelib" in flags and m.library[arch] is None and \
                    re.search(r"^ok   type library .* removed$", out, re.M):
                # Only the other platform's entry, if any, is there: it is not this build's.
                findings.append("words: %s said it removed a type library that its platform "
                                "does not register" % what)
            # What the command did, by its lines: the DLL's unregistration may hold while the
            # type library's fails.
            class_removed = rc == 0 or re.search(r"^ok   DllUnregisterServer in .* succeeded$",
                                                 out, re.M)
            library_removed = rc == 0 or re.search(r"^ok   type library .* (removed|was not "
                                                   r"registered)$", out, re.M)
            if rc == 0 and state in ("gone", "moved"):
                # Removal by the fixed identifiers: this view's class, and this platform's type
                # library entry; what the DLL writes for both views stays while the other view
                # still registers the class.
                m.clear_view(arch)
                m.library[arch] = None
            else:
                if class_removed:
                    m.clear_view(arch)
                if "typelib" in flags and library_removed:
                    m.library[arch] = None
        else:  # check
            expected = m.expect(arch)
            registered_there = m.view[arch] == ("copy", kind)
            if rc == 0:
                self.words_work(arch, what + " said everything held")
            elif rc == 1 and ("path" not in flags or registered_there):
                self.pending_words.append(
                    lambda after: None if not after[arch][0] else
                    "%s reported a FAIL, yet the %d-bit clients work" % (what, arch))
        return findings, out, {arch}

    def step_regsvr32(self, arch, kind, *flags):
        arch = int(arch)
        findings = []
        self.begin()
        undo = "u" in flags
        rc, out = self.regsvr32(arch, kind, undo)
        what = "regsvr32 %s of the %d-bit copy in %s" % ("/u" if undo else "", arch, kind)
        if rc not in (0, 3, 4, 5):
            findings.append("words: %s exited with %d" % (what, rc))
        state = self.model.copies[(arch, kind)]
        if state == "ok" and kind not in ("long",):
            self.expect_exit(findings, what, rc, 0)
        if rc == 0:
            if undo:
                self.model.clear_view(arch)
            else:
                self.model.view[arch] = ("copy", kind)
                self.model.progids = True
                self.model.registered[arch].add(kind)
                self.model.marshaled[arch] = False
                if self.model.expect(arch):
                    self.words_work(arch, what + " exited 0")
        return findings, out, {arch}

    def step_damage(self, arch, kind, how):
        """The folder of a copy deleted or moved, or its DLL replaced by the other
        architecture's DLL or by a text file."""
        arch = int(arch)
        self.begin()
        folder = self.prefix.unix(windows_folder(arch, kind))
        if how == "delete":
            shutil.rmtree(folder, ignore_errors=True)
        elif how == "move":
            shutil.rmtree(folder + " moved", ignore_errors=True)
            os.rename(folder, folder + " moved")
        elif how == "other":
            shutil.copy2(os.path.join(self.build_dir(OTHER[arch]), "nuvra.dll"),
                         os.path.join(folder, "nuvra.dll"))
        else:
            with open(os.path.join(folder, "nuvra.dll"), "w") as f:
                f.write("not a DLL\n")
        self.model.copies[(arch, kind)] = {"delete": "gone", "move": "moved",
                                           "other": "other", "text": "text"}[how]
        return [], "", {arch}

    def step_restore(self, arch, kind):
        """The copy put back as it was built."""
        arch = int(arch)
        self.begin()
        folder = self.prefix.unix(windows_folder(arch, kind))
        if self.model.copies[(arch, kind)] == "moved":
            shutil.rmtree(folder, ignore_errors=True)
            os.rename(folder + " moved", folder)
        self.place_copy(arch, kind)
        self.model.copies[(arch, kind)] = "ok"
        return [], "", {arch}

    def step_bare(self, arch):
        """The registration edited by hand to name a bare nuvra.dll."""
        arch = int(arch)
        self.begin()
        rc, out = self.runner.run([self.prefix.wine64, "reg", "add",
                                   "HKLM\\Software\\Classes\\CLSID\\%s\\InprocServer32" % CLASS_ID,
                                   "/ve", "/d", "nuvra.dll", "/f", "/reg:%d" % arch])
        findings = [] if rc == 0 else ["set-up: reg add exited with %d: %s" % (rc, out)]
        self.model.view[arch] = ("bare",)
        return findings, out, {arch}

    def package_archs(self, kind):
        return {32} if kind == "x86" else {32, 64}

    def package_words(self, kind, folder, version):
        words = ["/i", self.packages[(kind, version)]]
        if folder == "custom":
            words.append("INSTALLFOLDER=" + CUSTOM32)
            if kind == "x64":
                words.append("INSTALLFOLDER64=" + CUSTOM64)
        return words

    def install_effect(self, kind):
        m = self.model
        for arch in self.package_archs(kind):
            m.view[arch] = ("pkg",)
            m.library[arch] = ("pkg",)
        m.progids = True

    def step_pkg(self, action, kind, msiexec, *rest):
        """install/upgrade/downgrade KIND MSIEXEC [FOLDER]; uninstall and repair KIND MSIEXEC."""
        msiexec = int(msiexec)
        self.begin()
        findings = []
        m = self.model
        if action in ("downgrade", "repair", "uninstall") and (m.package is None or
                                                              m.package["kind"] != kind):
            raise InvalidStep(action + " of a package that is not installed")
        archs = self.package_archs(kind)
        what = "msiexec (%d-bit) %s of the %s package" % (msiexec, action, kind)
        if action in ("install", "upgrade"):
            folder = rest[0] if rest else "default"
            version = "new" if action == "upgrade" else "old"
            if action == "upgrade" and m.package:
                folder = m.package["folder"]  # not given again: the package must remember it
            rc, out = self.msiexec(msiexec, self.package_words(kind, folder, version))
            self.expect_exit(findings, what, rc, 0)
            if rc == 0:
                m.package = {"kind": kind, "msiexec": msiexec, "folder": folder,
                             "version": version}
                self.install_effect(kind)
                for arch in archs:
                    self.words_work(arch, what + " exited 0")
        elif action == "downgrade":
            rc, out = self.msiexec(msiexec, ["/i", self.packages[(kind, "old")]])
            if rc == 0:
                findings.append("words: %s of an older version over a newer one exited 0" % what)
                m.package["version"] = "old"
                self.install_effect(kind)
            else:
                for arch in archs:  # refused: the newer installation keeps serving
                    if self.clients_before[arch][0]:
                        self.words_work(arch, what + " was refused")
        elif action == "repair":
            rc, out = self.msiexec(msiexec, ["/i", self.packages[(kind, m.package["version"])],
                                             "REINSTALL=ALL", "REINSTALLMODE=amus"])
            self.expect_exit(findings, what, rc, 0)
            if rc == 0:
                self.install_effect(kind)
                for arch in archs:
                    self.words_work(arch, what + " exited 0")
        else:  # uninstall
            rc, out = self.msiexec(msiexec, ["/x", self.packages[(kind, m.package["version"])]])
            self.expect_exit(findings, what, rc, 0)
            if rc == 0:
                # The installer removes the values that it wrote, whoever wrote them since: the
                # shared ProgIDs too, which a registration of the other build wrote again. Where
                # those values then lie depends on which msiexec wrote them last (the 64-bit one
                # puts the 32-bit component's rows below Wow6432Node), so the model leaves open
                # whether the other build's clients keep them.
                for arch in archs:
                    m.view[arch] = None
                    m.library[arch] = None
                m.progids = None if any(m.view[a] is not None for a in ARCHS) else False
                m.package = None
                findings += self.package_files_gone(kind)
        return findings, "exit %d\n%s" % (rc, out), archs

    def package_files_gone(self, kind):
        left = []
        for folder in (DEFAULT32, CUSTOM32) + ((DEFAULT64, CUSTOM64) if kind == "x64" else ()):
            path = self.prefix.unix(folder)
            if os.path.exists(path):
                left.append(folder + " (" + ", ".join(sorted(os.listdir(path))) + ")")
        return ["clean: the uninstall left " + ", ".join(left)] if left else []

    def nuvra_keys(self):
        """The trees of nuvra's keys in both registry views, as the 64-bit registry_harvest
        dumps them, one line a key or value: what a step that promises to leave the registry
        alone is held to."""
        trees = []
        for view in ("", "Wow6432Node\\"):
            for key in ("CLSID\\" + CLASS_ID, "CLSID\\" + INTERFACE_ID,
                        "Interface\\" + INTERFACE_ID, "TypeLib\\" + LIBRARY_ID,
                        "Nuvra.QelAutoUpdate", "Nuvra.QelAutoUpdate.1"):
                trees.append("HKLM\\Software\\Classes\\" + view + key)
        dump = self.prefix.unix("C:\\probe\\keys.txt")
        harvest = os.path.join(self.build_dir(64), "registry_harvest.exe")
        rc, out = self.runner.run(["wine", harvest, "dump", "C:\\probe\\keys.txt"] + trees)
        if rc != 0:
            raise SetupError("registry_harvest dump failed (exit %d): %s" % (rc, out))
        with open(dump, encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()
        os.remove(dump)
        return lines

    def step_manifest(self, arch, kind, target):
        """nuvractl manifest --out naming a new file, an existing one, or the DLL it reads."""
        arch = int(arch)
        self.begin()
        findings = []
        folder = windows_folder(arch, kind)
        unix = self.prefix.unix(folder)
        dll = os.path.join(unix, "nuvra.dll")
        dll_before = sha(dll) if os.path.exists(dll) else None
        listing_before = set(os.listdir(unix)) if os.path.isdir(unix) else set()
        if target == "existing":
            with open(os.path.join(unix, "existing.manifest"), "w") as f:
                f.write(MANIFEST_EXISTING)
            listing_before.add("existing.manifest")
        out_name = {"new": "new.manifest", "existing": "existing.manifest",
                    "self": "nuvra.dll", "selfpath": folder + "\\nuvra.dll"}[target]
        out_path = os.path.join(unix, "new.manifest" if target == "new" else
                                "existing.manifest" if target == "existing" else "nuvra.dll")
        if os.path.exists(os.path.join(unix, "new.manifest")) and target == "new":
            os.remove(os.path.join(unix, "new.manifest"))
            listing_before.discard("new.manifest")
        before = read(out_path)
        registry_before = self.nuvra_keys()
        words = ["manifest", "--out", out_name] + ([folder + "\\nuvra.dll"] if target == "selfpath" else [])
        rc, out = self.runner.run(["wine", folder + "\\nuvractl.exe"] + words, cwd=unix)
        self.exit_and_lines("manifest", rc, out, findings)
        registry_after = self.nuvra_keys()
        if registry_after != registry_before:
            lines_before, lines_after = set(registry_before), set(registry_after)
            changed = ["-" + line for line in registry_before if line not in lines_after] + \
                      ["+" + line for line in registry_after if line not in lines_before]
            findings.append("inputs: nuvractl manifest (exit %d) changed the registry: %s" %
                            (rc, "; ".join(changed[:6]) or "the order of its lines"))
        if self.model.copies[(arch, kind)] == "ok" and kind != "long":
            if target in ("self", "selfpath"):
                if rc == 0:
                    findings.append("words: nuvractl manifest --out %s, the DLL it reads, "
                                    "exited 0" % out_name)
            else:
                self.expect_exit(findings, "nuvractl manifest --out %s" % target, rc, 0)
        dll_after = sha(dll) if os.path.exists(dll) else None
        if dll_before != dll_after:
            findings.append("inputs: nuvractl manifest --out %s changed the DLL it reads (exit %d)" %
                            (out_name, rc))
            self.model.copies[(arch, kind)] = "text"
        after = read(out_path)
        if target in ("new", "existing"):
            if rc == 0 and not (after and after.rstrip().endswith(b"</assembly>")):
                findings.append("inputs: exit 0, but %s is not a whole manifest" % out_name)
            if rc != 0 and after != before:
                findings.append("inputs: exit %d, and %s changed" % (rc, out_name))
        listing_after = set(os.listdir(unix)) if os.path.isdir(unix) else set()
        extra = listing_after - listing_before - {"new.manifest"}
        if extra:
            findings.append("inputs: nuvractl manifest left %s" % ", ".join(sorted(extra)))
        return findings, out, {arch}

    # -- the clean end -----------------------------------------------------------------------
    def clean_end(self):
        """Unregisters and uninstalls what the sequence left; then the registry must name none
        of nuvra's identifiers or paths, and no package folder remain."""
        findings, output = [], []
        m = self.model
        if m.package:
            rc, out = self.msiexec(m.package["msiexec"],
                                   ["/x", self.packages[(m.package["kind"], m.package["version"])]])
            output.append("uninstall: exit %d %s" % (rc, out))
            if rc != 0:
                findings.append("clean: the uninstall exited with %d" % rc)
            kind = m.package["kind"]
            m.package = None
            findings += self.package_files_gone(kind)
        for arch in ARCHS:
            for kind in sorted(m.registered[arch]):
                if m.copies[(arch, kind)] in ("other", "text"):
                    self.place_copy(arch, kind)  # put the right file back to remove it
                    m.copies[(arch, kind)] = "ok"
                rc, out = self.nuvractl(arch, ["unregister", "--typelib"], kind, True)
                output.append("nuvractl %d unregister --typelib %s: exit %d" % (arch, kind, rc))
        stopped, text = self.prefix.stop()
        if not stopped:
            findings.append("wine: " + text.strip())
        left = nuvra_sections(self.prefix.registry_text())
        # Wine's RegisterTypeLib writes the interface's key in both views, and only its
        # UnRegisterTypeLib removes the other view's: when an uninstall took the type library's
        # keys first, that copy stays (Windows keeps Interface per view and writes one).
        wine_copies = [key for key, values in left.items()
                       if re.fullmatch(r"Software\\\\Classes\\\\(Wow6432Node\\\\)?Interface\\\\"
                                       + re.escape(INTERFACE_ID) + r".*", key, re.I)]
        marshaled = any(TYPELIB_MARSHALER.lower() in line.lower()
                        for key in wine_copies for line in left[key])
        if left and len(wine_copies) == len(left) and marshaled:
            output.append("note: Wine's type-library registration left the interface's key in "
                          "the other view: " + ", ".join(sorted(wine_copies)))
        elif left:
            lines = [key if not values else key + " " + values[0] for key, values in left.items()]
            findings.append("clean: after everything was removed the registry holds %d keys "
                            "naming nuvra, first: %s" % (len(left), " / ".join(lines[:4])))
        return findings, "\n".join(output)

    def check_inputs(self):
        findings = []
        for (arch, kind), state in self.model.copies.items():
            if state == "ok":
                dll = self.prefix.unix(windows_dll(arch, kind))
                if not os.path.exists(dll) or sha(dll) != self.hashes[arch]:
                    findings.append("inputs: the %d-bit copy in %s is no longer the built DLL" %
                                    (arch, kind))
                    self.model.copies[(arch, kind)] = "text"
        return findings


def nuvra_sections(registry):
    """The keys of a saved registry that name nuvra's identifiers or paths: {key: lines}."""
    patterns = [CLASS_ID, INTERFACE_ID, LIBRARY_ID, "Nuvra.QelAutoUpdate", "\\\\sc\\\\",
                "nuvra.dll", "\\\\nuvra\\\\", "\\\\nuvra\""]
    sections, key = {}, None
    for line in registry.splitlines():
        if line.startswith("["):
            key = line[1:line.rfind("]")]
            sections[key] = []
        elif key is not None and line.strip() and not line.startswith("#"):
            sections[key].append(line.strip())
    return {key: values for key, values in sections.items()
            if any(p.lower() in (key + "\n" + "\n".join(values)).lower() for p in patterns)}


def sha(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


# ---------------------------------------------------------------------------------------------
# Drawing random sequences: each step drawn from what makes sense in the model's state.

def draw_step(rng, model):
    arch = rng.choice(ARCHS)
    kind = rng.choice(list(KINDS))
    state = model.copies[(arch, kind)]
    choices = []
    weight = lambda n, step: choices.extend([step] * n)
    flags = lambda: (["typelib"] if rng.random() < 0.7 else []) + \
        (["path"] if state not in ("ok", "other", "text") or kind == "long" or rng.random() < 0.4 else [])
    weight(6, "ctl %d register %s %s" % (arch, kind, " ".join(flags())))
    weight(3, "ctl %d unregister %s %s" % (arch, kind, " ".join(flags())))
    check_flags = ["path"] if rng.random() < 0.5 or state not in ("ok", "other", "text") or kind == "long" else []
    weight(2, "ctl %d check %s %s" % (arch, kind, " ".join(check_flags)))
    if state != "other":
        weight(2, "regsvr32 %d %s" % (arch, kind))
        weight(1, "regsvr32 %d %s u" % (arch, kind))
    if state == "ok":
        weight(2, "damage %d %s %s" % (arch, kind, rng.choice(["delete", "move", "other", "text"])))
        if kind != "long":
            weight(1, "manifest %d %s %s" % (arch, kind,
                                             rng.choice(["new", "existing", "self", "selfpath"])))
    else:
        weight(2, "restore %d %s" % (arch, kind))
    if model.view[arch] is not None:
        weight(1, "bare %d" % arch)
    msiexec = rng.choice(ARCHS)
    if model.package is None:
        weight(2, "pkg install %s %d %s" % (rng.choice(["x86", "x64"]), msiexec,
                                            rng.choice(["default", "custom"])))
    else:
        # The installer that installed it: Windows has one installer service behind both
        # front-ends; Wine's two write the shared keys apart (open/ holds the mixed case).
        msiexec = model.package["msiexec"]
        kind_installed = model.package["kind"]
        weight(1, "pkg uninstall %s %d" % (kind_installed, msiexec))
        weight(1, "pkg repair %s %d" % (kind_installed, msiexec))
        if model.package["version"] == "old":
            weight(1, "pkg upgrade %s %d" % (kind_installed, msiexec))
        else:
            weight(1, "pkg downgrade %s %d" % (kind_installed, msiexec))
    return " ".join(rng.choice(choices).split())


def dry_model(steps):
    """The model's state after STEPS, supposing each did what it asked: for drawing only."""
    model = Model()
    for step in steps:
        words = step.split()
        if words[0] == "damage":
            model.copies[(int(words[1]), words[2])] = {"delete": "gone", "move": "moved",
                                                       "other": "other", "text": "text"}[words[3]]
        elif words[0] == "restore":
            model.copies[(int(words[1]), words[2])] = "ok"
        elif words[0] == "ctl" and words[2] == "register":
            model.view[int(words[1])] = ("copy", words[3])
        elif words[0] == "pkg" and words[1] in ("install", "upgrade"):
            if words[1] == "install" or model.package is None:
                model.package = {"kind": words[2], "msiexec": int(words[3]), "folder": "default"}
            model.package["version"] = "old" if words[1] == "install" else "new"
        elif words[0] == "pkg" and words[1] == "uninstall":
            model.package = None
    return model


def draw_sequence(seed, length):
    rng = random.Random(seed)
    steps = []
    for _ in range(length):
        steps.append(draw_step(rng, dry_model(steps)))
    return steps


# ---------------------------------------------------------------------------------------------
# Running, shrinking and reporting sequences.

class Outcome:
    def __init__(self):
        self.failed_at = None  # index of the failing step, or len(steps) for the clean end
        self.invalid = None    # the step the state did not allow
        self.findings = []
        self.transcript = []
        self.steps_run = 0
        self.client_checks = 0


def run_sequence(prefix, packages, steps, strip_locale=False):
    prefix.reset()
    outcome = Outcome()
    scenario = Scenario(prefix, packages, strip_locale)
    try:
        scenario.set_up()
        for index, step in enumerate(steps):
            try:
                findings, output, after = scenario.apply(step)
            except InvalidStep as invalid:
                outcome.invalid = "step %d (%s): %s" % (index + 1, step, invalid)
                return outcome
            outcome.steps_run += 1
            outcome.transcript.append("  %2d %s\n%s     clients: 32 %s [%s]; 64 %s [%s]" % (
                index + 1, step, indent(output), "works" if after[32][0] else "fails",
                after[32][1], "works" if after[64][0] else "fails", after[64][1]))
            if findings:
                outcome.failed_at, outcome.findings = index, findings
                return outcome
        findings, output = scenario.clean_end()
        outcome.transcript.append("  clean end\n" + indent(output))
        if findings:
            outcome.failed_at, outcome.findings = len(steps), findings
    finally:
        outcome.client_checks = scenario.client_checks
    return outcome


def indent(text):
    return "".join("       | " + line + "\n" for line in text.splitlines() if line.strip())


def signature(outcome):
    """What a shrunk sequence must still show: the kind of each finding."""
    return {finding.split(":", 1)[0] for finding in outcome.findings}


def shrink(prefix, packages, steps, outcome, strip_locale, deadline):
    """Delta debugging: drops chunks of steps while the sequence still fails the same way."""
    wanted = signature(outcome)
    steps = steps[:outcome.failed_at + 1] if outcome.failed_at < len(steps) else steps
    chunk = max(1, len(steps) // 2)
    while chunk >= 1 and time.time() < deadline:
        index, changed = 0, False
        while index < len(steps) and time.time() < deadline:
            trial = steps[:index] + steps[index + chunk:]
            if trial:
                result = run_sequence(prefix, packages, trial, strip_locale)
                if result.failed_at is not None and signature(result) & wanted:
                    steps, outcome, changed = trial, result, True
                    continue
            index += chunk
        if not changed:
            chunk //= 2
    return steps, outcome


def report(title, steps, outcome, strip_locale):
    log("FAIL " + title)
    log("  findings:")
    for finding in outcome.findings:
        log("    " + finding)
    log("  steps:")
    for line in outcome.transcript:
        log(line)
    log("  as a sequence file:")
    if strip_locale:
        log("    env nolocale")
    for step in steps:
        log("    " + step)


def read_sequence(path):
    steps, strip_locale = [], False
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line == "env nolocale":
                strip_locale = True
            elif line:
                steps.append(line)
    return steps, strip_locale


# ---------------------------------------------------------------------------------------------
# The packages: the build's, and one of the next version made from each for the upgrade and
# downgrade steps.

def make_packages(build, work):
    packages = {}
    for kind, suffix in (("x86", ""), ("x64", "-x64")):
        found = [name for name in os.listdir(build)
                 if re.fullmatch(r"nuvra-[0-9.]+%s\.msi" % re.escape(suffix), name)]
        if len(found) != 1:
            raise SetupError("expected one %s package in %s, found %s" % (kind, build, found))
        old = os.path.join(build, found[0])
        newer = os.path.join(work, "next" + suffix + ".msi")
        shutil.copy2(old, newer)
        version = msi_property(old, "ProductVersion")
        fields = version.split(".")
        fields[-1] = str(int(fields[-1]) + 1)
        # A new product code: the next version is another product of the same upgrade code.
        code = msi_property(old, "ProductCode")
        next_code = code[:-13] + "%012X}" % ((int(code[-13:-1], 16) + 1) % (1 << 48))
        for name, value in (("ProductVersion", ".".join(fields)), ("ProductCode", next_code)):
            subprocess.run(["msibuild", newer, "-q", "UPDATE `Property` SET `Value` = '%s' "
                            "WHERE `Property` = '%s'" % (value, name)], check=True)
        packages[(kind, "old")] = "Z:" + old.replace("/", "\\")
        packages[(kind, "new")] = "Z:" + newer.replace("/", "\\")
    return packages


def msi_property(package, name):
    table = subprocess.run(["msiinfo", "export", package, "Property"], check=True,
                           stdout=subprocess.PIPE, text=True).stdout
    for line in table.splitlines():
        fields = line.rstrip("\r").split("\t")
        if fields[0] == name:
            return fields[1]
    raise SetupError("%s has no %s" % (package, name))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter,
                                     epilog=__doc__.split("\n\n", 1)[1])
    parser.add_argument("top")
    parser.add_argument("build")
    parser.add_argument("--prefix", help="the prefix (default BUILD/wine/scenario64)")
    parser.add_argument("--sequence", action="append", default=[],
                        help="run only this sequence file (repeatable)")
    parser.add_argument("--seed", type=int, help="run only the random sequence of this seed")
    parser.add_argument("--random-only", action="store_true",
                        help="leave out the fixed sequences")
    args = parser.parse_args()

    top, build = os.path.abspath(args.top), os.path.abspath(args.build)
    prefix_path = os.path.abspath(args.prefix or os.path.join(build, "wine", "scenario64"))
    seconds = float(os.environ.get("SCENARIO_SECONDS", "150"))
    step_bound = int(os.environ["SCENARIO_STEPS"]) if os.environ.get("SCENARIO_STEPS") else None
    first_seed = int(os.environ.get("SCENARIO_SEED", str(int(time.time()) % 100000)))
    if args.seed is not None:
        first_seed = args.seed
    shrinking = os.environ.get("SCENARIO_SHRINK", "1") != "0"
    keep_going = os.environ.get("SCENARIO_KEEP_GOING") == "1"

    started = time.time()
    prefix = Prefix(top, build, prefix_path)
    work = prefix_path + ".work"
    os.makedirs(work, exist_ok=True)
    try:
        packages = make_packages(build, work)
        prefix.make()
    except (SetupError, subprocess.CalledProcessError) as error:
        log("scenario: set-up failed: %s" % error)
        return 2

    figures = {"sequences": 0, "steps": 0, "checks": 0, "failed": 0}
    seeds = []

    def account(outcome):
        figures["sequences"] += 1
        figures["steps"] += outcome.steps_run
        figures["checks"] += outcome.client_checks

    try:
        fixed_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sequences")
        fixed = args.sequence or ([] if args.seed is not None or args.random_only else sorted(
            os.path.join(fixed_dir, name) for name in os.listdir(fixed_dir)
            if name.endswith(".txt")))
        for path in fixed:
            steps, strip_locale = read_sequence(path)
            outcome = run_sequence(prefix, packages, steps, strip_locale)
            account(outcome)
            name = os.path.basename(path)
            if outcome.invalid:
                figures["failed"] += 1
                log("FAIL fixed sequence %s: %s" % (name, outcome.invalid))
            elif outcome.failed_at is None:
                log("ok   fixed sequence %s: %d steps held" % (name, len(steps)))
            else:
                figures["failed"] += 1
                report("fixed sequence %s" % name, steps, outcome, strip_locale)
        if not args.sequence:
            seed = first_seed
            budget_end = started + seconds
            while True:
                if args.seed is not None and seed != first_seed:
                    break
                if args.seed is None:
                    if step_bound is not None and figures["steps"] >= step_bound:
                        break
                    if step_bound is None and time.time() >= budget_end:
                        break
                steps = draw_sequence(seed, random.Random(seed).randint(6, 14))
                seeds.append(seed)
                sequence_started = time.time()
                outcome = run_sequence(prefix, packages, steps)
                account(outcome)
                if outcome.failed_at is None:
                    log("ok   seed %d: %d steps held (%.0f s)%s" % (
                        seed, outcome.steps_run, time.time() - sequence_started,
                        "; then " + outcome.invalid if outcome.invalid else ""))
                else:
                    figures["failed"] += 1
                    log("FAIL seed %d at step %d (%s); replay: SCENARIO_SEED=%d, --seed %d" % (
                        seed, outcome.failed_at + 1,
                        steps[outcome.failed_at] if outcome.failed_at < len(steps) else "clean end",
                        seed, seed))
                    if shrinking:
                        steps, outcome = shrink(prefix, packages, steps, outcome, False,
                                                time.time() + 900)
                        title = "seed %d, shrunk to %d steps" % (seed, len(steps))
                    else:
                        steps = steps[:outcome.failed_at + 1]
                        title = "seed %d, its first %d steps" % (seed, len(steps))
                    report(title, steps, outcome, False)
                    if not keep_going:
                        break
                seed += 1
    except SetupError as error:
        log("scenario: the prefix failed: %s" % error)
        return 2
    finally:
        prefix.stop()
    log("scenario: %d sequences (%d fixed, %d random, seeds %s), %d steps, %d client checks "
        "(4 clients each), %d failed, %.0f s" % (
            figures["sequences"], figures["sequences"] - len(seeds), len(seeds),
            "%d-%d" % (seeds[0], seeds[-1]) if seeds else "none", figures["steps"],
            figures["checks"], figures["failed"], time.time() - started))
    return 1 if figures["failed"] else 0


if __name__ == "__main__":
    sys.exit(main())
