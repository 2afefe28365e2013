// A JScript client: makes the update control by its ProgID, calls both methods by name, and
// shows the error for a method it does not have. Quits with 0 only when all of that held.
var failures = 0;
var control;
try {
    control = new ActiveXObject("Nuvra.QelAutoUpdate");
} catch (e) {
    WScript.Echo("new ActiveXObject(\"Nuvra.QelAutoUpdate\") failed: 0x" +
                 (e.number >>> 0).toString(16).toUpperCase() + " " + e.message);
    WScript.Quit(1);
}
WScript.Echo("new ActiveXObject(\"Nuvra.QelAutoUpdate\")  made the object");

function pad(text, width) {
    while (text.length < width)
        text += " ";
    return text;
}

function callByName(name) {
    try {
        control[name]();
        WScript.Echo(pad("control." + name + "()", 30) + "returned");
    } catch (e) {
        WScript.Echo(pad("control." + name + "()", 30) + "failed: 0x" +
                     (e.number >>> 0).toString(16).toUpperCase() + " " + e.message);
        failures++;
    }
}

callByName("SetForceUpdateFlag");
callByName("ExecUpdate");

try {
    control.NoSuchMethod();
    WScript.Echo("control.NoSuchMethod()        returned, and should not have");
    failures++;
} catch (e) {
    // 438 in the low word: the object does not support this property or method.
    WScript.Echo(pad("control.NoSuchMethod()", 30) + "error " + (e.number & 0xFFFF) + ": " +
                 e.message);
    if ((e.number & 0xFFFF) !== 438)
        failures++;
}

control = null;
WScript.Quit(failures);
