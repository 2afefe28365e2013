' Calls a method the update control does not have: the script gets an error it can handle, and
' the object goes on working. Quits with 10 on success.
Option Explicit
On Error Resume Next

Dim control
Set control = CreateObject("Nuvra.QelAutoUpdate")
If Err.Number <> 0 Then WScript.Quit 2

control.NoSuchMethod
If Err.Number = 0 Then
    WScript.Echo "no error for a missing method"
    WScript.Quit 3
End If
' 438: the object does not support this property or method.
If Err.Number <> 438 Then
    WScript.Echo "unexpected error for a missing method: " & Err.Number
    WScript.Quit 5
End If
Err.Clear

control.ExecUpdate
If Err.Number <> 0 Then WScript.Quit 4
WScript.Quit 10
