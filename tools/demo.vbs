' A VBScript client: makes the update control by its ProgID, calls both methods by name, and
' shows the error for a method it does not have. Quits with 0 only when all of that held.
Option Explicit
On Error Resume Next

Dim control, failures
failures = 0

Set control = CreateObject("Nuvra.QelAutoUpdate")
If Err.Number <> 0 Then
    WScript.Echo "CreateObject(""Nuvra.QelAutoUpdate"") failed: 0x" & Hex(Err.Number) & " " & Err.Description
    WScript.Quit 1
End If
WScript.Echo "CreateObject(""Nuvra.QelAutoUpdate"")       made the object"

Sub CallByName(name)
    Err.Clear
    If name = "SetForceUpdateFlag" Then control.SetForceUpdateFlag Else control.ExecUpdate
    If Err.Number = 0 Then
        WScript.Echo "control." & name & Space(22 - Len(name)) & "returned"
    Else
        WScript.Echo "control." & name & Space(22 - Len(name)) & "failed: 0x" & Hex(Err.Number) & " " & Err.Description
        failures = failures + 1
    End If
End Sub

CallByName "SetForceUpdateFlag"
CallByName "ExecUpdate"

' 438: the object does not support this property or method.
Err.Clear
control.NoSuchMethod
WScript.Echo "control.NoSuchMethod          error " & Err.Number & ": " & Err.Description
If Err.Number <> 438 Then failures = failures + 1
Err.Clear

Set control = Nothing
WScript.Quit failures
