object XfmProbeForm: TXfmProbeForm
  Left = 10
  Top = 10
  Caption = 'from resource'
  ClientHeight = 200
  ClientWidth = 300
end
