' Creates the update control by its ProgID and calls both methods through automation.
' Quits with 10 on success: cscript ends an unhandled error with 0, which must not pass.
Option Explicit
On Error Resume Next

Dim control, result
Set control = CreateObject("Nuvra.QelAutoUpdate")
If Err.Number <> 0 Then
    WScript.Echo "CreateObject failed: " & Hex(Err.Number)
    WScript.Quit 2
End If

result = control.SetForceUpdateFlag()
If Err.Number <> 0 Then
    WScript.Echo "SetForceUpdateFlag failed: " & Hex(Err.Number)
    WScript.Quit 3
End If
If Not IsEmpty(result) Then WScript.Quit 4

control.ExecUpdate
If Err.Number <> 0 Then
    WScript.Echo "ExecUpdate failed: " & Hex(Err.Number)
    WScript.Quit 5
End If

Set control = CreateObject("Nuvra.QelAutoUpdate.1")
If Err.Number <> 0 Then
    WScript.Echo "CreateObject by the versioned ProgID failed: " & Hex(Err.Number)
    WScript.Quit 6
End If
control.ExecUpdate
If Err.Number <> 0 Then WScript.Quit 7

Set control = Nothing
WScript.Quit 10
