' The script hosts' probe: makes the update control by both ProgIDs and calls both methods by
' name. Prints one line; quits with 10 when everything held (cscript ends an unhandled error
' with 0, which must not pass).
Option Explicit
On Error Resume Next

Function Probe(progId)
    On Error Resume Next
    Dim control
    Err.Clear
    Set control = CreateObject(progId)
    If Err.Number <> 0 Then
        Probe = "create:0x" & Hex(Err.Number)
        Exit Function
    End If
    control.SetForceUpdateFlag
    If Err.Number <> 0 Then
        Probe = "SetForceUpdateFlag:0x" & Hex(Err.Number)
        Exit Function
    End If
    control.ExecUpdate
    If Err.Number <> 0 Then
        Probe = "ExecUpdate:0x" & Hex(Err.Number)
        Exit Function
    End If
    Probe = "ok"
End Function

Dim independent, versioned
independent = Probe("Nuvra.QelAutoUpdate")
versioned = Probe("Nuvra.QelAutoUpdate.1")
WScript.Echo "script: progid=" & independent & " progid.1=" & versioned
If independent = "ok" And versioned = "ok" Then WScript.Quit 10
WScript.Quit 1
