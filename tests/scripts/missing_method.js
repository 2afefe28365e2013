// Calls a method the update control does not have: the script gets an exception it can catch,
// and the object goes on working. Quits with 10 on success.
var control;
try {
    control = new ActiveXObject("Nuvra.QelAutoUpdate");
} catch (e) {
    WScript.Quit(2);
}
var raised = false;
try {
    control.NoSuchMethod();
} catch (e) {
    // 438: the object does not support this property or method.
    raised = (e.number & 0xFFFF) === 438;
    if (!raised)
        WScript.Echo("unexpected error for a missing method: " + e.number);
}
if (!raised)
    WScript.Quit(3);
try {
    control.ExecUpdate();
} catch (e) {
    WScript.Quit(4);
}
WScript.Quit(10);
