#!/usr/bin/python
# -*- coding: utf-8 -*-
# Tendrak is free to use and change, with no warranty: the MIT licence.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: tendrak_service
short_description: Apply a service package to a Quarix machine with Tendrak
description:
  - Services the Quarix machine that a machine description names. It runs
    C(tendrak) headless on it, answering its dialogs as a person who
    presses Service and Continue and takes each dialog's default would,
    and returns the JSON report the run writes.
  - Before it changes anything it asks C(tendrak --plan) what the service
    would do. A machine whose products are all at the package's level and
    whose files are all the package's is left alone (C(changed=false)),
    unless I(reapply) is set.
  - In check mode only the plan runs; nothing on the machine changes, and
    C(changed) says whether the service would change it.
  - When a file of the operating system is in use the tool cannot service
    the machine until it is restarted; the module then ends the tool (as a
    restart would), the selection file stays on the boot drive for the next
    start, and the task fails with C(outcome=restart).
version_added: "0.1.0"
author:
  - The Tendrak project
options:
  machine:
    description:
      - Host path of the machine description (the TOML file that
        C(QRX_MACHINE) names) on the managed host.
    type: path
    required: true
  package:
    description:
      - Host path of the service package on the managed host, as
        C(tendrak-mkpkg build) wrote it; a directory tree (its root holds the
        label file C(KVT$DISK)) or a diskette set (a folder of C(disk1),
        C(disk2), ..., each holding one diskette).
      - The machine description must make it reachable as the machine sees
        it; a tree through a drive and a I(response) file's C(:SERVICE)
        line, diskettes as the media of drive A.
    type: path
    required: true
  response:
    description:
      - The response file the tool is started with, as a target path with
        its drive (C(C:\SERVICE.RSP)) or a network path.
      - Left out, the tool starts without one and services from the
        diskettes in drive A.
    type: str
  tendrak:
    description:
      - Host path of the C(tendrak) program to run.
      - Left out, the package's own C(TENDRAK.EXE) (at the root of a tree, on
        diskette 1 of a set) is run.
    type: path
  extra_env:
    description:
      - Environment variables added for the tool, for example
        C(QRX_UNPACK_TIMEOUT). The variables the module sets itself
        (C(QRX_MACHINE), C(QRX_DISPLAY), C(QRX_SCRIPT), C(QRX_TRANSCRIPT),
        C(QRX_REPORT)) cannot be given.
    type: dict
    default: {}
  reapply:
    description:
      - Service the machine even when the plan finds nothing to change, as
        a person who answers OK to "re-apply service" would.
    type: bool
    default: false
  timeout:
    description:
      - Seconds the tool may run (the plan and the service each); past them
        it is ended and the task fails.
    type: int
    default: 3600
attributes:
  check_mode:
    description: Can run in check mode and return changed status prediction without modifying target.
    support: full
    details: served by C(tendrak --plan), which runs with the host layer read-only.
  diff_mode:
    description: Will return details on what has changed (or possibly needs changing in check mode), when in diff mode.
    support: none
notes:
  - Runs on the managed host; C(tendrak) and the package must be there.
  - For a package on diskettes the module puts diskette 1 (the medium
    labelled C(DISK 0)) into drive A before a service, as a person starting
    the service from diskette 1 does, in the file beside the description
    that says which medium each drive holds (C(machine.toml.media)); no
    drive's content changes. Check mode writes nothing, since the plan finds
    diskette 1 among the drive's media itself. This needs Python 3.11
    (tomllib) or tomli on the host.
  - The module never answers a question differently from the tool's
    defaults; give the answers a service needs (newer and protected files)
    with C(:FLAGS) in the response file.
requirements:
  - tendrak with C(--plan) and C(--report)
"""

EXAMPLES = r"""
- name: Service a machine from the package tree on its network drive
  tendrak.fleet.tendrak_service:
    machine: /srv/quarix/machine.toml
    package: /srv/quarix/target/n/FIXES
    response: 'C:\SERVICE.RSP'

- name: Service from diskettes with the installed tool, a longer unpack limit
  tendrak.fleet.tendrak_service:
    machine: /srv/quarix/machine.toml
    package: /srv/quarix/pkg
    tendrak: /usr/bin/tendrak
    extra_env:
      QRX_UNPACK_TIMEOUT: "1800"
  register: service

- name: Say which products moved
  ansible.builtin.debug:
    msg: "{{ service.report.products | map(attribute='title') | list }}"
"""

RETURN = r"""
report:
  description:
    - The tool's JSON report of the run (in check mode, of the plan), as
      docs/report.schema.json of Tendrak describes it.
  returned: when the tool wrote one
  type: dict
status:
  description: The tool's exit status (for a restart, the status it was ended with).
  returned: when the tool ran
  type: int
  sample: 0
outcome:
  description:
    - How the run ended, the report's word for it (C(complete),
      C(nothing-to-do), C(cancelled), C(fatal), C(restart)), or C(timeout)
      when the module had to end the tool.
  returned: when the tool ran
  type: str
  sample: complete
planned:
  description: True when the result is the plan's (check mode, or nothing to change).
  returned: always
  type: bool
selection_file:
  description: The selection file a restart left on the boot drive, as a target path.
  returned: when the outcome is restart
  type: str
  sample: 'C:\KVT$_SEL.000'
stderr_lines:
  description: What the tool wrote to its standard error.
  returned: when the tool ran
  type: list
  elements: str
"""

import json
import os
import re
import signal
import subprocess
import time

from ansible.module_utils.basic import AnsibleModule

# The variables the module sets for every run; a caller may not replace them.
OWN_VARIABLES = ("QRX_MACHINE", "QRX_DISPLAY", "QRX_SCRIPT", "QRX_TRANSCRIPT", "QRX_REPORT")

# A target path: a drive and its root, or a network path.
TARGET_PATH = re.compile(r"^([A-Za-z]:\\|\\\\[^\\]+\\[^\\]+)")

# What a person does: Service in the main window; then every dialog's default
# button (Continue, OK to replace, OK to re-apply) and every diskette asked for.
SERVICE_SCRIPT = "auto\npress #1 101\n"

# The restart dialog, shown until the machine is restarted: its line in the
# transcript. Texts there keep their line feeds as \n, so no text a package
# or a file brings can start a line.
RESTART_WINDOW = "\nwindow #205 "

OUTCOMES = ("complete", "nothing-to-do", "cancelled", "fatal", "restart")

GRACE_SECONDS = 30

ARGUMENT_SPEC = dict(
    machine=dict(type="path", required=True),
    package=dict(type="path", required=True),
    response=dict(type="str"),
    tendrak=dict(type="path"),
    extra_env=dict(type="dict", default={}),
    reapply=dict(type="bool", default=False),
    timeout=dict(type="int", default=3600),
)


class ToolError(Exception):
    """A run that cannot be believed or finished; its text is the task's message."""


def package_program(package):
    """The package's TENDRAK.EXE and whether the package is a diskette set,
    refusing a folder that holds no package."""
    for folder, diskettes in ((package, False), (os.path.join(package, "disk1"), True)):
        if os.path.isfile(os.path.join(folder, "KVT$DISK")):
            return os.path.join(folder, "TENDRAK.EXE"), diskettes
    raise ToolError(
        "%s holds no service package: neither it nor its disk1 has the label file KVT$DISK" % package
    )


def check_options(params):
    """Refuses what cannot be run, before anything runs; returns the program
    and whether the package is a diskette set."""
    if not os.path.isfile(params["machine"]):
        raise ToolError("the machine description %s does not exist" % params["machine"])
    if not os.path.isdir(params["package"]):
        raise ToolError("the package %s is not a folder" % params["package"])
    program, diskettes = package_program(params["package"])
    if params["tendrak"]:
        program = params["tendrak"]
    if not (os.path.isfile(program) and os.access(program, os.X_OK)):
        raise ToolError("%s is not a program that can be run" % program)
    response = params["response"]
    if response is not None and not TARGET_PATH.match(response):
        raise ToolError(
            "the response file %r is not a target path with its drive (C:\\SERVICE.RSP) "
            "or a network path" % response
        )
    own = sorted(set(params["extra_env"]) & set(OWN_VARIABLES))
    if own:
        raise ToolError("extra_env may not set %s: the module sets it" % ", ".join(own))
    if not 1 <= params["timeout"] <= 86400:
        raise ToolError("timeout must be 1 to 86400 seconds, not %d" % params["timeout"])
    return program, diskettes


def load_description(machine):
    """The machine description as TOML; None where the host's Python cannot read TOML."""
    try:
        import tomllib
    except ImportError:
        try:
            import tomli as tomllib
        except ImportError:
            return None
    try:
        with open(machine, "rb") as f:
            return tomllib.load(f)
    except (OSError, ValueError) as e:
        raise ToolError("the machine description %s cannot be read: %s" % (machine, e))


def insert_first_diskette(machine):
    """Puts diskette 1 (the medium labelled DISK 0) in drive A, as a person
    starting a service from diskettes does: the run asks for it first. The
    drive's medium is the line
    "A N" of the file beside the description that every program of the
    machine reads; the other drives' lines stay."""
    description = load_description(machine)
    if description is None:
        raise ToolError("a package on diskettes needs Python 3.11 (tomllib) or tomli on the host "
                        "to find diskette 1 in the machine description")
    drive = description.get("drives", {}).get("A", {})
    media = drive.get("media") if isinstance(drive, dict) else None
    labels = [m.get("label", "").upper() if isinstance(m, dict) else "" for m in media or []]
    if "DISK 0" not in labels:
        raise ToolError("drive A of %s has no medium labelled DISK 0, diskette 1 of the package"
                        % machine)
    wanted = "A %d" % (labels.index("DISK 0") + 1)
    state = os.path.abspath(machine) + ".media"
    try:
        with open(state) as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        lines = []
    if wanted in lines:
        return
    lines = [line for line in lines if not line.startswith("A ")] + [wanted]
    temporary = "%s.%d" % (state, os.getpid())
    with open(temporary, "w") as f:
        f.write("".join(line + "\n" for line in lines))
    os.replace(temporary, state)


def read_report(path, mode):
    """The run's report, checked for the keys the module acts on."""
    try:
        with open(path, "rb") as f:
            text = f.read()
    except FileNotFoundError:
        raise ToolError("the tool wrote no report")
    except OSError as e:
        raise ToolError("the report %s cannot be read: %s" % (path, e.strerror))
    try:
        report = json.loads(text.decode("utf-8"))
    except (UnicodeDecodeError, ValueError) as e:
        raise ToolError("the tool's report is not JSON: %s" % e)
    if not isinstance(report, dict):
        raise ToolError("the tool's report is not a JSON object")
    checks = (
        ("mode", lambda v: v == mode, "%r, the run asked for" % mode),
        ("status", lambda v: isinstance(v, int) and not isinstance(v, bool) and 0 <= v <= 255,
         "an exit status"),
        ("outcome", lambda v: v in OUTCOMES, "one of " + ", ".join(OUTCOMES)),
        ("changed", lambda v: isinstance(v, bool), "true or false"),
        ("fatal", lambda v: v is None or (isinstance(v, dict) and isinstance(v.get("message"), str)),
         "null or an error with its message"),
    )
    for key, good, what in checks:
        if key not in report:
            raise ToolError("the tool's report has no %r" % key)
        if not good(report[key]):
            raise ToolError("the tool's report has %r = %r, not %s" % (key, report[key], what))
    return report


def end_process(process):
    """Ends the tool as a restart of the machine would: a termination signal,
    then a kill once the grace time is over."""
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(GRACE_SECONDS)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def run_tool(argv, env, transcript, timeout):
    """Runs the tool to its end, or ends it once the restart dialog shows or
    the time is up. Returns (status, None or how it was ended: "restart" or
    "timeout", the lines of its standard error)."""
    marker = RESTART_WINDOW.encode()
    errors_path = transcript + ".stderr"
    open(transcript, "wb").close()
    ended = None
    with open(errors_path, "wb") as errors, open(transcript, "rb") as shown:
        process = subprocess.Popen(
            argv, env=env, stdin=subprocess.DEVNULL, stdout=errors, stderr=errors, close_fds=True
        )
        deadline = time.monotonic() + timeout
        tail = b""
        while process.poll() is None:
            # Only the end of what was read before can start the marker.
            tail = tail[-(len(marker) - 1):] + shown.read()
            if marker in tail:
                ended = "restart"
            elif time.monotonic() > deadline:
                ended = "timeout"
            if ended:
                end_process(process)
                break
            time.sleep(0.1)
    code = process.returncode
    status = 128 - code if code < 0 else code
    with open(errors_path, "rb") as errors:
        lines = errors.read().decode("utf-8", "replace").splitlines()
    return status, ended, lines


def tool_environment(params, script, transcript, report):
    env = dict(os.environ)
    env.update({str(k): str(v) for k, v in params["extra_env"].items()})
    env.update(
        {
            "QRX_MACHINE": os.path.abspath(params["machine"]),
            "QRX_DISPLAY": "headless",
            "QRX_REPORT": report,
            "QRX_TRANSCRIPT": transcript,
        }
    )
    if script:
        env["QRX_SCRIPT"] = script
    else:
        env.pop("QRX_SCRIPT", None)
    return env


def one_run(params, program, folder, name, plan):
    """One start of the tool: the plan or the service. Returns the result's fields."""
    report = os.path.join(folder, name + ".json")
    transcript = os.path.join(folder, name + ".transcript")
    script = None
    mode = "plan" if plan else "service"
    argv = [program]
    if plan:
        argv.append("--plan")
    else:
        script = os.path.join(folder, name + ".script")
        with open(script, "w") as f:
            f.write(SERVICE_SCRIPT)
    if params["response"] is not None:
        argv.append(params["response"])
    env = tool_environment(params, script, transcript, report)
    status, ended, errors = run_tool(argv, env, transcript, params["timeout"])
    result = {"status": status, "stderr_lines": errors}
    if ended == "timeout":
        result["outcome"] = "timeout"
        if os.path.exists(report):
            result["report"] = read_report(report, mode)
        return result
    if ended == "restart":
        # Ended at its restart dialog, the tool may not have come to write
        # its report; the dialog and the selection file say what happened.
        result["outcome"] = "restart"
        if os.path.exists(report):
            result["report"] = read_report(report, mode)
        return result
    try:
        result["report"] = read_report(report, mode)
    except ToolError as e:
        last = errors[-1] if errors else "nothing on standard error"
        raise ToolError("tendrak ended with status %d: %s (%s)" % (status, e, last))
    if result["report"]["status"] != status:
        raise ToolError(
            "the tool's report says it ended with status %d, but it ended with %d"
            % (result["report"]["status"], status)
        )
    result["outcome"] = result["report"]["outcome"]
    return result


def selection_file(machine):
    """The selection file on the boot drive: its target path, and its host
    path when the description can be read here (None otherwise)."""
    description = load_description(machine)
    if description is None:
        return "C:\\KVT$_SEL.000", None
    boot = str(description.get("boot", "C")).upper()
    try:
        folder = description["drives"][boot]["path"]
    except (KeyError, TypeError):
        return boot + ":\\KVT$_SEL.000", None
    folder = os.path.join(os.path.dirname(os.path.abspath(machine)), folder)
    return boot + ":\\KVT$_SEL.000", os.path.join(folder, "KVT$_SEL.000")


def nothing_to_do(report):
    """Whether the plan leaves the machine as it is: nothing to write and no
    restart to prepare (a restart's selection file is written by the run)."""
    return not report["changed"] and report["outcome"] in ("nothing-to-do", "complete")


def failure_message(result, params):
    report = result.get("report", {})
    if result["outcome"] == "timeout":
        return "tendrak did not end within %d seconds; it was ended" % params["timeout"]
    if result["outcome"] == "restart":
        return (
            "restart needed: a file of the operating system is in use; nothing was replaced "
            "and the selection file stays on the boot drive for the next start"
        )
    if report.get("fatal"):
        return report["fatal"]["message"]
    last = result["stderr_lines"][-1] if result["stderr_lines"] else ""
    return "tendrak ended with status %d (%s)%s" % (
        result["status"],
        result["outcome"],
        ": " + last if last else "",
    )


def service(module):
    params = module.params
    program, diskettes = check_options(params)
    folder = module.tmpdir

    # The plan finds diskette 1 among drive A's media itself and changes
    # nothing, so check mode writes nothing on the host.
    plan = one_run(params, program, folder, "plan", plan=True)
    plan.update(planned=True, changed=False)
    if plan["outcome"] in ("fatal", "timeout"):
        plan["msg"] = "the plan failed: " + failure_message(plan, params)
        module.fail_json(**plan)
    if module.check_mode:
        plan["changed"] = plan["report"]["changed"]
        if plan["outcome"] == "restart":
            module.warn("a file of the operating system is in use: the service would need a restart")
        module.exit_json(**plan)
    if nothing_to_do(plan["report"]) and not params["reapply"]:
        module.exit_json(**plan)

    if diskettes:
        insert_first_diskette(params["machine"])
    run = one_run(params, program, folder, "service", plan=False)
    run["planned"] = False
    run["changed"] = bool(run.get("report", {}).get("changed", False))
    if run["outcome"] == "restart":
        target, host = selection_file(params["machine"])
        run["selection_file"] = target
        if host is not None and not os.path.isfile(host):
            run["msg"] = (
                "tendrak showed its restart dialog but left no selection file %s: "
                "the next start cannot go on from it" % target
            )
            module.fail_json(**run)
    if run["outcome"] != "complete" or run["status"] != 0:
        run["msg"] = failure_message(run, params)
        module.fail_json(**run)
    module.exit_json(**run)


def main():
    module = AnsibleModule(
        argument_spec=ARGUMENT_SPEC,
        supports_check_mode=True,
    )
    try:
        service(module)
    except ToolError as e:
        module.fail_json(msg=str(e), changed=False, planned=module.check_mode)


if __name__ == "__main__":
    main()
