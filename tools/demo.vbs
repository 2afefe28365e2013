' Reaches the update control as a scripting host does: by ProgID, through automation.
Option Explicit
On Error Resume Next

Dim control
Set control = CreateObject("Nuvra.QelAutoUpdate")
If Err.Number <> 0 Then
    WScript.Echo "CreateObject(""Nuvra.QelAutoUpdate"") failed: 0x" & Hex(Err.Number)
    WScript.Quit 1
End If
WScript.Echo "CreateObject(""Nuvra.QelAutoUpdate"") made the object"

control.SetForceUpdateFlag
WScript.Echo "SetForceUpdateFlag: error 0x" & Hex(Err.Number)
control.ExecUpdate
WScript.Echo "ExecUpdate: error 0x" & Hex(Err.Number)

Err.Clear
control.NoSuchMethod
WScript.Echo "NoSuchMethod: error 0x" & Hex(Err.Number) & " (" & Err.Description & ")"
Err.Clear

Set control = Nothing
WScript.Quit 0
