// Creates the update control by its ProgID and calls both methods through automation.
// Quits with 10 on success: cscript ends an unhandled error with 0, which must not pass.
var control;
try {
    control = new ActiveXObject("Nuvra.QelAutoUpdate");
} catch (e) {
    WScript.Echo("ActiveXObject failed: " + e.number);
    WScript.Quit(2);
}
try {
    if (control.SetForceUpdateFlag() !== undefined)
        WScript.Quit(3);
} catch (e) {
    WScript.Echo("SetForceUpdateFlag failed: " + e.number);
    WScript.Quit(4);
}
try {
    control.ExecUpdate();
} catch (e) {
    WScript.Echo("ExecUpdate failed: " + e.number);
    WScript.Quit(5);
}
control = null;
WScript.Quit(10);
