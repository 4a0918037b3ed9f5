Option Explicit

Dim kxApp As Object


Sub main()

Set kxApp = Application.Krdx

End Sub

