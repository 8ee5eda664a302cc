"""The end-to-end cases, as a table: for each, the simulated Word's state, what is set up, the
programs run in turn with the dialogs each must show and the answer a user gives, the exit status,
and what must change on disk and run afterwards."""

import os
import shutil
from dataclasses import dataclass, field
from typing import Callable, Optional

from sandbox import DOCUMENTS, MANIFEST, PREFERENCES, STARTED_LOG, WEF, Sandbox
from waits import APPEAR_TIMEOUT

INSTALLER_ID = "com.veloquin.WordAddin.Installer"
INSTALLER_PREFS = f"{PREFERENCES}/{INSTALLER_ID}.plist"
WORD_WAIT = 20  # seconds: the installer itself waits up to 15 s for Word's first start

# The texts a user reads.
INSTALLED = "安装完成"
INSTALLED_WORD_RUNNING = "请保存当前文档并完全退出、重新打开 Word"
INSTALLED_WORD_CLOSED = "打开 Word 后，在顶部的“Veloquin”选项卡中打开“引用助手”。"
PICKER_MESSAGE = "点击“{0}”即可自动完成。macOS 要求确认一次对 Word 插件目录的访问，请保持当前位置。"
REMOVED = "已卸载"
REMOVED_TEXT = "Veloquin 引用助手已从 Word 中移除，重新打开 Word 后生效。文档中已插入的引用文字会保留。"


# --- what a case expects -------------------------------------------------------------------------


@dataclass
class Alert:
    title: str
    buttons: list
    press: str
    style: str = "warning"
    text: Optional[str] = None  # the whole informative text
    contains: tuple = ()  # or pieces of it
    timeout: float = APPEAR_TIMEOUT
    while_shown: Optional[Callable] = None  # sandbox -> None, before the button is pressed


@dataclass
class Picker:
    verb: str  # "安装" or "卸载": in the title, the message and the confirm button
    press: str  # the confirm button or "取消"
    go_to: Optional[Callable] = None  # sandbox -> another folder, typed into the location entry


@dataclass
class Run:
    program: str  # "installer", "uninstaller" or a path relative to the sandbox root
    dialogs: list
    status: int
    before: Optional[Callable] = None  # sandbox -> None, just before the program starts


@dataclass
class Word:
    """The simulated Word in the sandbox: VeloquinFolderDelay, its Documents folder made
    beforehand, whether its executable can be started, whether it is running beforehand."""
    delay: str = "0"
    folder: bool = True
    runnable: bool = True
    running: bool = False


@dataclass
class Case:
    name: str
    runs: list
    word: Optional[Word] = None
    setup: Optional[Callable] = None  # sandbox, {program name: executable} -> None
    added: tuple = ()  # exactly what the last run adds under the home (folders too) ...
    removed: tuple = ()  # ... removes ...
    changed: tuple = ()  # ... and rewrites
    word_starts: int = 0  # lines the simulated Word logs during the last run
    word_running: bool = False  # after the last run
    check: Optional[Callable] = None  # context -> list of problems


def chain(path):
    """`path` and each folder above it, up to the home."""
    parts = path.split("/")
    return tuple("/".join(parts[:i]) for i in range(1, len(parts) + 1))


INSTALLED_FILES = (WEF, MANIFEST, PREFERENCES, INSTALLER_PREFS)
FIRST_START_FILES = chain(DOCUMENTS) + INSTALLED_FILES + (STARTED_LOG,)


def completion(word_running, press=None):
    # The completion alert keeps the alerts' default style, warning, as the installer means it
    # to (GTK 3 shows no icon for it; only the accessibility name says "Warning").
    if word_running:
        return Alert(INSTALLED, ["完成"], press or "完成", contains=(INSTALLED_WORD_RUNNING,))
    return Alert(INSTALLED, ["打开 Word", "完成"], press or "完成",
                 contains=(INSTALLED_WORD_CLOSED,))


def copied_installer(manifest):
    """Setup: a copy of the installer bundle in the sandbox whose packaged manifest is
    `manifest` (bytes), or missing when None."""

    def setup(sandbox, programs):
        bundle = os.path.join(sandbox.root, "installer.app")
        shutil.copytree(bundle_of(programs["installer"]), bundle, symlinks=True)
        resource = os.path.join(bundle, "Contents", "Resources", "veloquin-word-addin.xml")
        os.remove(resource)
        if manifest is not None:
            with open(resource, "wb") as f:
                f.write(manifest)

    return setup


COPIED_INSTALLER = "installer.app/Contents/MacOS/installer"
BROKEN_MANIFEST = b"<?xml version='1.0'?>\n<OfficeApp><Id>7b41f0c6"


def wef_loops(sandbox, programs):
    """Setup: `wef` is a link to itself, so nothing in it can be removed (ELOOP)."""
    os.symlink("wef", sandbox.path(WEF))


def wef_refused(installed):
    """Setup: the system refuses changes in `wef` with EPERM (an immutable folder), as macOS
    refuses another team's app data; with `installed`, the manifest is in it."""

    def setup(sandbox, programs):
        os.makedirs(sandbox.path(WEF), exist_ok=True)
        if installed:
            with open(sandbox.path(MANIFEST), "wb") as f:
                f.write(b"<OfficeApp/>")
        sandbox.make_immutable(WEF)

    return setup


def allow_wef(sandbox):
    """The user turns the switch on in System Settings while the way out is shown."""
    sandbox.lift_immutable(WEF)


def spoil_installed_manifest(sandbox):
    with open(sandbox.path(MANIFEST), "wb") as f:
        f.write(b"<OfficeApp/>")


def replace_documents_folder(sandbox):
    """Word's Documents folder is made anew (as when Word's container is reset): same path,
    another folder, so the remembered bookmark is stale."""
    os.rename(sandbox.path(DOCUMENTS), sandbox.path(DOCUMENTS) + ".old")
    os.makedirs(sandbox.path(DOCUMENTS))


def bundle_of(executable):
    """The .app folder that holds `executable` (X.app/Contents/MacOS/X)."""
    return os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(executable))))


@dataclass
class Context:
    case: Case
    sandbox: Sandbox
    packaged_manifest: str
    settings_after: list = field(default_factory=list)


# --- checks a case adds --------------------------------------------------------------------------


def installed_correctly(ctx):
    problems = []
    with open(ctx.packaged_manifest, "rb") as f:
        packaged = f.read()
    try:
        with open(ctx.sandbox.path(MANIFEST), "rb") as f:
            if f.read() != packaged:
                problems.append("the installed manifest differs from the packaged one")
    except FileNotFoundError:
        problems.append("no manifest installed")
    settings = ctx.sandbox.settings(INSTALLER_ID) or {}
    if not isinstance(settings.get("WordDocumentsBookmark"), bytes):
        problems.append(f"WordDocumentsBookmark is not data: "
                        f"{settings.get('WordDocumentsBookmark')!r}")
    if settings.get("LastInstalledManifest") != packaged:
        problems.append("LastInstalledManifest is not the manifest's bytes")
    if not isinstance(settings.get("LastInstallVerifiedAt"), float):
        problems.append(f"LastInstallVerifiedAt is not a real number: "
                        f"{settings.get('LastInstallVerifiedAt')!r}")
    return problems


def reinstalled(bookmark_kept):
    def check(ctx):
        problems = installed_correctly(ctx)
        first, last = ctx.settings_after[0] or {}, ctx.settings_after[-1] or {}
        same = first.get("WordDocumentsBookmark") == last.get("WordDocumentsBookmark")
        if same != bookmark_kept:
            problems.append("the remembered folder's bookmark was " +
                            ("renewed" if bookmark_kept else "kept although it was stale"))
        if last.get("LastInstallVerifiedAt", 0.0) < first.get("LastInstallVerifiedAt", 0.0):
            problems.append("LastInstallVerifiedAt went back")
        return problems

    return check


# --- the cases -----------------------------------------------------------------------------------

# The way out when the system refused Word's folder, in the wording of macOS 27, which the Linux
# layer stands in for.
WAY_OUT = "macOS 阻止了访问 Word 的文件夹"
WAY_OUT_BUTTONS = ["打开系统设置", "重试", "退出"]
SETTINGS_PLACE = "“系统设置”>“隐私与安全”>“文件与文件夹”"


def way_out(program_name, press, while_shown=None):
    return Alert(WAY_OUT, WAY_OUT_BUTTONS, press, contains=(f"“{program_name}”", SETTINGS_PLACE),
                 while_shown=while_shown)


NO_WORD = Alert("未找到 Microsoft Word", ["确定"], "确定",
                text="请先安装 Microsoft Word 桌面版，打开一次 Word 后再运行本安装器。")
INSTALL_THEN_DONE = Run("installer", [completion(False)], 0)

CASES = [
    # Installing, by the state Word is in.
    Case("no_word", [Run("installer", [NO_WORD], 1)]),
    Case("word_first_start", word=Word(delay="2", folder=False),
         runs=[Run("installer", [completion(True)], 0)],
         added=FIRST_START_FILES, word_starts=1, word_running=True, check=installed_correctly),
    Case("word_running", word=Word(running=True),
         runs=[Run("installer", [completion(True)], 0)],
         added=INSTALLED_FILES, word_running=True, check=installed_correctly),
    Case("word_closed_done", word=Word(), runs=[INSTALL_THEN_DONE],
         added=INSTALLED_FILES, check=installed_correctly),
    Case("word_closed_open", word=Word(),
         runs=[Run("installer", [completion(False, press="打开 Word")], 0)],
         added=INSTALLED_FILES + (STARTED_LOG,), word_starts=1, word_running=True,
         check=installed_correctly),
    Case("word_cannot_open_after_install", word=Word(runnable=False),
         runs=[Run("installer", [completion(False, press="打开 Word"),
                                 Alert("无法打开 Word", ["确定"], "确定",
                                       text="请手动打开 Microsoft Word。")], 0)],
         added=INSTALLED_FILES, check=installed_correctly),
    Case("word_cannot_open_first_start", word=Word(folder=False, runnable=False),
         runs=[Run("installer", [Alert("无法打开 Word", ["确定"], "确定",
                                       text="请手动打开一次 Microsoft Word 后重新运行安装器。")], 1)]),
    Case("word_never_makes_folder", word=Word(delay="never", folder=False),
         runs=[Run("installer", [Alert("未找到 Word", ["确定"], "确定",
                                       contains=("没有检测到 Microsoft Word 的首次启动",),
                                       timeout=WORD_WAIT)], 1)],
         added=(STARTED_LOG,), word_starts=1, word_running=True),
    Case("packaged_manifest_missing", word=Word(), setup=copied_installer(None),
         runs=[Run(COPIED_INSTALLER, [Alert("安装失败", ["确定"], "确定", "critical",
                                           text="安装包中缺少 Word 加载项清单，请重新下载安装器。")], 1)]),

    # A second install, with the folder remembered from the first.
    Case("reinstall_remembered_folder", word=Word(),
         runs=[INSTALL_THEN_DONE, Run("installer", [completion(False)], 0,
                                      before=spoil_installed_manifest)],
         changed=(MANIFEST, INSTALLER_PREFS), check=reinstalled(bookmark_kept=True)),
    Case("reinstall_folder_made_anew", word=Word(),
         runs=[INSTALL_THEN_DONE, Run("installer", [completion(False)], 0,
                                      before=replace_documents_folder)],
         added=(WEF, MANIFEST), changed=(INSTALLER_PREFS,), check=reinstalled(bookmark_kept=False)),

    # The folder picker, shown when the first attempt fails.
    Case("picker_confirm_install_fails", word=Word(), setup=copied_installer(BROKEN_MANIFEST),
         runs=[Run(COPIED_INSTALLER, [Picker("安装", "安装"),
                                      Alert("安装失败", ["确定"], "确定", "critical",
                                            text="安装包中的 Word 加载项清单无效，请重新下载。")], 1)]),
    Case("picker_another_folder", word=Word(), setup=copied_installer(BROKEN_MANIFEST),
         runs=[Run(COPIED_INSTALLER, [Picker("安装", "安装", go_to=lambda sandbox: sandbox.home),
                                      Alert("目录不正确", ["确定"], "确定",
                                            text="请不要切换目录，保持默认位置并重新运行。")], 0)]),
    Case("picker_cancel", word=Word(), setup=copied_installer(BROKEN_MANIFEST),
         runs=[Run(COPIED_INSTALLER, [Picker("安装", "取消")], 0)]),
    # The failure is told with Word's folder, not the shortcut the retry went through.
    Case("picker_confirm_uninstall_fails", word=Word(), setup=wef_loops,
         runs=[Run("uninstaller", [Picker("卸载", "卸载"),
                                   Alert("卸载失败", ["确定"], "确定", "critical",
                                         contains=(lambda sandbox: f"无法移除“{sandbox.path(MANIFEST)}”",))],
                   1)]),

    # The system refuses Word's folder (macOS 27 by default): the way out, and a retry once the
    # user has allowed the access.
    Case("refused_install_retried", word=Word(running=True), setup=wef_refused(installed=False),
         runs=[Run("installer", [Picker("安装", "安装"),
                                 way_out("Veloquin 引用助手安装器", "重试", while_shown=allow_wef),
                                 completion(True)], 0)],
         added=(MANIFEST, PREFERENCES, INSTALLER_PREFS), word_running=True,
         check=installed_correctly),
    Case("refused_install_given_up", word=Word(), setup=wef_refused(installed=False),
         runs=[Run("installer", [Picker("安装", "安装"),
                                 way_out("Veloquin 引用助手安装器", "退出")], 1)]),
    Case("refused_uninstall_retried", word=Word(), setup=wef_refused(installed=True),
         runs=[Run("uninstaller", [Picker("卸载", "卸载"),
                                   way_out("Veloquin 引用助手卸载器", "重试", while_shown=allow_wef),
                                   Alert(REMOVED, ["确定"], "确定", "informational",
                                         text=REMOVED_TEXT)], 0)],
         removed=(MANIFEST,)),

    # Uninstalling.
    Case("uninstall_after_install", word=Word(),
         runs=[INSTALL_THEN_DONE,
               Run("uninstaller", [Alert(REMOVED, ["确定"], "确定", "informational",
                                         text=REMOVED_TEXT)], 0)],
         removed=(MANIFEST,)),
    Case("uninstall_nothing_installed",
         runs=[Run("uninstaller", [Alert(REMOVED, ["确定"], "确定", "informational",
                                         text=REMOVED_TEXT)], 0)]),
]
